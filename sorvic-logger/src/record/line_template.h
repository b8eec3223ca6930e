// The console line of a record: the template, its renderers and the
// suppression notice. Pure code: no engine.
#pragma once

#include "record/entry.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvic_logger::record {

inline constexpr std::string_view DEFAULT_FORMAT = "{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}";
inline constexpr uint64_t DEFAULT_TAG_WIDTH = 32;
// The padded tag column, tag_width + 2 code points, may not be wider than this.
inline constexpr uint64_t TAG_COLUMN_CEILING = 65535;
inline constexpr std::string_view SUPPRESSION_NOTICE = "Log: suppressing: ";

// Raised when the tag column can't be built; the release reports it.
class TagColumnError : public std::length_error {
public:
	using std::length_error::length_error;
};

// The console line of a record, through the template (pure; no engine).
std::string render_line(std::string_view format, uint64_t tag_width, const record::RecordView &record);
// The same line by the seven replacements applied one after the other: the
// rule itself, and the way taken where inserted text could form a placeholder.
std::string render_line_step_by_step(std::string_view format, uint64_t tag_width, const record::RecordView &record);

// The console template, split into literal text and placeholders once, when it
// is set, so that a line is rendered in one pass. Assigned and read as the
// template's text.
class LineTemplate {
public:
	explicit LineTemplate(std::string_view format) { assign(format); }
	LineTemplate &operator=(std::string_view format) {
		assign(format);
		return *this;
	}
	LineTemplate &operator=(const std::string &format) { return *this = std::string_view(format); }
	operator const std::string &() const { return text_; }
	operator std::string_view() const { return text_; }
	const std::string &text() const { return text_; }

	// Appends the line of `record` to `out`; throws TagColumnError past the ceiling.
	void render(const record::RecordView &record, uint64_t tag_width, std::string &out) const;
	// Hands the line of `record` to `use` as a std::string_view, valid for the
	// call, and whether the line is known to be ASCII without NUL; a line of
	// common length is made on the stack. Throws as render().
	template <typename Use>
	void with_line(const record::RecordView &record, uint64_t tag_width, Use &&use) const {
		Layout layout;
		if (!plan(record, tag_width, layout)) {
			use(std::string_view(step_by_step(record, tag_width)), false);
		} else {
			record::with_text_in_room<STACK_LINE_ROOM>(
			        layout.room, [&](char *p) { return write(record, layout, p, p); },
			        [&](std::string_view line) { use(line, layout.ascii); });
		}
	}

private:
	static constexpr size_t STACK_LINE_ROOM = 512;
	static constexpr size_t LITERAL_READ = 16;
	// What a line in one pass needs besides the record: worked out once per line.
	struct Layout {
		size_t padding = 0; // before the bracketed tag
		char ticks[24];
		size_t ticks_size = 0;
		size_t room = 0; // the most the line can take
		bool has_pairs = false;
		bool ascii = false; // known to be ASCII without NUL
	};
	// False when the line must go step by step.
	bool plan(const record::RecordView &record, uint64_t tag_width, Layout &layout) const;
	// Writes the line at `p`, inside the output that starts at `base`; returns its end, from `base`.
	size_t write(const record::RecordView &record, const Layout &layout, char *base, char *p) const;
	std::string step_by_step(const record::RecordView &record, uint64_t tag_width) const;

	// `literal` as a segment's part: its literal alone, the template's tail.
	enum class Part : uint8_t { literal, timestamp, tag_column, tag, level, message, ticks_msec, attached };
	// A placeholder with the literal text before it, so that a line takes one
	// step per placeholder.
	struct Segment {
		Part part;
		uint32_t begin; // the literal's place in text_
		uint32_t length;
	};
	void assign(std::string_view format);

	std::string text_;
	// text_ and LITERAL_READ bytes after it: a short literal is copied as one
	// such read, its overshoot written over by what follows.
	std::string padded_text_;
	std::vector<Segment> segments_;
	// How often each placeholder stands in the template; for literals, their length in all.
	std::array<uint64_t, size_t(Part::attached) + 1> counts_{};
	// False when a "{" stands outside every placeholder: with the text a step
	// inserts it could form one, so lines go step by step.
	bool one_pass_ = true;
	// The literal text is ASCII without NUL: with a plain record, so is the line.
	bool ascii_literals_ = true;
};
// The suppression notice line, by its own replacement order (pure; no engine).
std::string render_suppression_notice(
        std::string_view format, std::string_view message, uint64_t ticks_msec, std::string_view timestamp);

} // namespace sorvic_logger::record
