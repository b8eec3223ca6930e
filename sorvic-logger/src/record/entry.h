// The record of one written entry and its JSON Lines form.
#pragma once

#include "record/attached.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvic_logger::record {

// Where a script made the entry: its file, line and function.
struct Source {
	std::string file;
	uint64_t line = 0;
	std::string function;
};

// The member that marks a record of the context ring (the editor's viewer reads it too).
inline constexpr std::string_view CONTEXT_MEMBER_NAME = "context";

struct JsonLogEntry {
	std::string timestamp;
	std::string tag;
	std::string level;
	std::string message;
	uint64_t ticks_msec = 0;
	std::optional<Attached> attached; // present only with at least one pair
	std::optional<Source> source{};   // written after the pairs, only when set
	// A record of the context ring, written ahead of an error: marked as such, last.
	bool context = false;
};

// A record's members as its writers read them: a JsonLogEntry's, or a pending
// entry's own texts, written from where they are without a record of their own.
struct RecordView {
	std::string_view timestamp;
	std::string_view tag;
	std::string_view level;
	std::string_view message;
	uint64_t ticks_msec = 0;
	const Attached *attached = nullptr; // null, or at least one pair
	const Source *source = nullptr;
	bool context = false;
	// Set by whoever has looked (plain_texts below): every text but the source's
	// is printable ASCII that neither the JSON line nor the console line changes,
	// and the timestamp holds no bracket. False promises nothing; each writer
	// then looks for itself.
	bool plain = false;

	RecordView() = default;
	RecordView(const JsonLogEntry &record) :
	        timestamp(record.timestamp), tag(record.tag), level(record.level), message(record.message),
	        ticks_msec(record.ticks_msec),
	        attached(record.attached && !record.attached->empty() ? &*record.attached : nullptr),
	        source(record.source ? &*record.source : nullptr), context(record.context) {}
};

// Whether an entry's tag, message and pairs (`attached` may be null) are
// printable ASCII without a quote, a backslash or a "{": texts that both lines
// take as they are, in one pass. With a level's name and a timestamp of the
// library's own, such a record is `plain`. Some other texts are refused too.
bool plain_texts(std::string_view tag, std::string_view message, const Attached *attached);

// Appends the record's compact JSON text to `out`.
void write_json(const RecordView &record, std::string &out);
// Appends `text` as a JSON string, quotes included. Each ill-formed UTF-8
// sequence (each maximal subpart, as Unicode counts them) becomes U+FFFD, so
// the result is always valid UTF-8.
void write_json_string(std::string_view text, std::string &out);
// Appends one line of the log file, the JSON text and a line feed, to `out`:
// a buffer reused for a whole batch.
void append_json_line(std::string &out, const RecordView &record);
// One line of the log file: the JSON text and a line feed.
std::string to_json_line(const RecordView &record);
// Appends the record's "source" member, with the comma before it, as the
// record's line holds it.
void append_source_member(std::string &out, const Source &source);

// The most bytes the record's line can take, and the writer of the line into
// that much room at `p` (returns its end).
size_t json_line_room(const RecordView &record);
char *put_json_line(char *p, const RecordView &record);
// Records whose line's worst case fits here are written on the stack.
inline constexpr size_t JSON_STACK_ROOM = 2048;

// Hands `use` the text that `write(p)` writes at `p` (at most `room` bytes; it
// returns how many), as a std::string_view valid for the call: on the stack
// when the room fits in STACK_ROOM, else in a string of its own.
template <size_t STACK_ROOM, typename Write, typename Use>
void with_text_in_room(size_t room, Write &&write, Use &&use) {
	if (room <= STACK_ROOM) {
		char text[STACK_ROOM];
		use(std::string_view(text, write(text)));
	} else {
		std::string text(room, '\0');
		text.resize(write(text.data()));
		use(std::string_view(text));
	}
}

// Hands the record's line of the log file to `use` as a std::string_view,
// valid for the call.
template <typename Use>
void with_json_line(const RecordView &record, Use &&use) {
	with_text_in_room<JSON_STACK_ROOM>(
	        json_line_room(record), [&](char *p) { return size_t(put_json_line(p, record) - p); },
	        std::forward<Use>(use));
}

} // namespace sorvic_logger::record
