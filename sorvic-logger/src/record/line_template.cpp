/*
 * Turns a format with placeholders and a record into one line of text. Replacing the placeholders
 * one kind after another defines the result; a parsed template gives the same line in a single
 * pass when no inserted text can form a new placeholder. Parsing cuts the format into segments,
 * planning decides whether one pass will do and measures the room, and writing fills that room
 * without further checks. A layout is therefore good only for the record and template it was
 * planned with, and only after planning returned true.
 */
#include "record/line_template.h"

#include "record/byte_words.h"
#include "record/level.h"

#include <charconv>
#include <cstring>

namespace sorvic_logger::record {

using record::Level;
using record::RecordView;

namespace {

// Replaces every occurrence, left to right, without overlap.
void replace_all(std::string &line, std::string_view from, std::string_view to) {
	// Looking first spares a line without the placeholder any allocation. `from` must not be
	// empty, or the search below would find the same place forever.
	size_t hit = line.find(from);
	if (hit == std::string::npos) {
		return;
	}
	std::string out;
	out.reserve(line.size() + to.size());
	size_t pos = 0;
	for (; hit != std::string::npos; hit = line.find(from, pos)) {
		out.append(line, pos, hit - pos);
		out += to;
		// The search goes on after the match in the old line, so inserted text isn't searched
		// again in this call, even if it holds `from`. A later call with another placeholder does
		// see it.
		pos = hit + from.size();
	}
	out.append(line, pos, std::string::npos);
	line.swap(out);
}

size_t code_points(std::string_view utf8) {
	if (words::ascii(utf8)) {
		return utf8.size();
	}
	size_t count = 0;
	for (const char c : utf8) {
		// Counts the bytes that don't continue a UTF-8 sequence: "é" is C3 A9, and only C3 counts.
		count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
	}
	return count;
}

void check_tag_width(uint64_t tag_width) {
	if (tag_width + 2 > TAG_COLUMN_CEILING) {
		throw TagColumnError("the tag column would be wider than 65535 characters");
	}
}

void append_tag_column(std::string_view tag, uint64_t tag_width, std::string &out) {
	// The 2 stands for the brackets, here and in `shown`. With width 5 and tag "AI", target is 7
	// and shown is 4, so three spaces go before "[AI]". Width 0 means no padding, and a tag longer
	// than the width is written whole.
	const size_t target = tag_width == 0 ? 0 : size_t(tag_width + 2);
	const size_t shown = code_points(tag) + 2;
	out.append(target > shown ? target - shown : 0, ' ');
	out += '[';
	out += tag;
	out += ']';
}

std::string tag_column(std::string_view tag, uint64_t tag_width) {
	check_tag_width(tag_width);
	std::string column;
	append_tag_column(tag, tag_width, column);
	return column;
}

void append_decimal(uint64_t value, std::string &out) {
	// The largest 64-bit value has 20 digits, so the conversion can't run out of room.
	char digits[24];
	const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value);
	out.append(digits, written.ptr);
}

std::string decimal(uint64_t value) {
	std::string text;
	append_decimal(value, text);
	return text;
}

void append_attached(const record::Attached &attached, std::string &out) {
	bool first = true;
	for (const auto &[key, value] : attached) {
		if (!first) {
			out += ", ";
		}
		first = false;
		out += key;
		out += '=';
		out += value;
	}
}

std::string attached_text(const record::Attached &attached) {
	std::string text;
	append_attached(attached, text);
	return text;
}

} // namespace

// The order of the steps is part of the result, since each one also sees what earlier ones
// inserted: a message holding "{ticks_msec}" gets the number, while one holding "{tag}" keeps it
// as text.
std::string render_line_step_by_step(std::string_view format, uint64_t tag_width, const RecordView &record) {
	std::string line(format);
	replace_all(line, "{timestamp}", record.timestamp);
	// Must come before the bare "{tag}" step, which would otherwise fill in the tag between the
	// brackets and leave no column to pad.
	replace_all(line, "[{tag}]", tag_column(record.tag, tag_width));
	replace_all(line, "{tag}", record.tag);
	replace_all(line, "{level}", record.level);
	replace_all(line, "{message}", record.message);
	replace_all(line, "{ticks_msec}", decimal(record.ticks_msec));
	if (record.attached != nullptr) {
		replace_all(line, "{attached}", attached_text(*record.attached));
	} else {
		// The form with the tab goes first, so that a line without pairs doesn't keep the
		// separator before them.
		replace_all(line, "\t{attached}", "");
		replace_all(line, "{attached}", "");
	}
	return line;
}

std::string render_line(std::string_view format, uint64_t tag_width, const RecordView &record) {
	std::string line;
	LineTemplate(format).render(record, tag_width, line);
	return line;
}

void LineTemplate::assign(std::string_view format) {
	struct Placeholder {
		std::string_view text;
		Part part;
	};
	static constexpr Placeholder PLACEHOLDERS[] = {{"{timestamp}", Part::timestamp}, {"{tag}", Part::tag},
	        {"{level}", Part::level}, {"{message}", Part::message}, {"{ticks_msec}", Part::ticks_msec},
	        {"{attached}", Part::attached}};
	text_.assign(format);
	padded_text_.assign(format);
	// Lets write read LITERAL_READ bytes from the start of any segment, even one at the very end
	// of the format.
	padded_text_.append(LITERAL_READ, '\0');
	segments_.clear();
	one_pass_ = true;
	const std::string_view text = text_;
	// A segment is a stretch of literal text and the part that follows it. An empty stretch gets
	// offset 0, which is a valid place to read from.
	const auto add_segment = [this](Part part, size_t begin, size_t end) {
		segments_.push_back({part, uint32_t(end > begin ? begin : 0), uint32_t(end > begin ? end - begin : 0)});
	};
	size_t literal_start = 0;
	size_t i = 0;
	while (i < text.size()) {
		if (text[i] != '{') {
			++i;
			continue;
		}
		const Placeholder *found = nullptr;
		for (const Placeholder &placeholder : PLACEHOLDERS) {
			if (text.substr(i).starts_with(placeholder.text)) {
				found = &placeholder;
				break;
			}
		}
		if (found == nullptr) {
			// A brace that starts no placeholder may do so once a value is in: "{{tag}}" with the
			// tag "level" becomes "{level}", which the next step replaces.
			one_pass_ = false;
			++i;
			continue;
		}
		size_t begin = i;
		size_t end = i + found->text.size();
		Part part = found->part;
		// "[{tag}]" is the column; the brackets around it are part of it.
		if (part == Part::tag && begin > literal_start && text[begin - 1] == '[' && end < text.size() &&
		        text[end] == ']') {
			// In "a[{tag}]b", begin goes from 2 to 1 and end from 7 to 8, leaving "a" as the
			// literal before it. Requiring begin to be past literal_start also keeps the look at
			// the byte before inside the text.
			part = Part::tag_column;
			--begin;
			++end;
		}
		add_segment(part, literal_start, begin);
		literal_start = i = end;
	}
	// Text after the last placeholder has no part to lead up to, so it gets a segment of its own.
	if (literal_start < text.size()) {
		add_segment(Part::literal, literal_start, text.size());
	}
	counts_.fill(0);
	ascii_literals_ = true;
	for (const Segment &segment : segments_) {
		// The literal entry adds up bytes, while the other entries count how often their part
		// occurs; plan multiplies those by the size of the value.
		counts_[size_t(Part::literal)] += segment.length;
		counts_[size_t(segment.part)] += segment.part == Part::literal ? 0 : 1;
		for (const char c : text.substr(segment.begin, segment.length)) {
			ascii_literals_ = ascii_literals_ && c != '\0' && static_cast<unsigned char>(c) < 0x80;
		}
	}
	// The timestamp goes in before the column is found: beside a bare "{tag}"
	// its text, even an empty one, decides whether brackets meet around it.
	for (size_t k = 0; k < segments_.size(); ++k) {
		const bool after_timestamp = k > 0 && segments_[k - 1].part == Part::timestamp;
		const bool before_timestamp =
		        k + 1 < segments_.size() && segments_[k + 1].part == Part::timestamp && segments_[k + 1].length == 0;
		// A length of 0 means nothing stands between the two placeholders. In "[{timestamp}{tag}]"
		// an empty timestamp leaves "[{tag}]", which the next step turns into a padded column.
		if (segments_[k].part == Part::tag && ((after_timestamp && segments_[k].length == 0) || before_timestamp)) {
			one_pass_ = false;
		}
	}
	// Offsets are 32-bit; a longer template simply goes step by step.
	if (text.size() > UINT32_MAX) {
		one_pass_ = false;
	}
}

namespace {

char *put(char *p, std::string_view text) {
	return words::copy(p, text);
}

} // namespace

bool LineTemplate::plan(const RecordView &record, uint64_t tag_width, Layout &layout) const {
	// Done before either path is chosen, so a refused width throws while the caller's output is
	// still untouched.
	check_tag_width(tag_width);
	// One pass gives the line of the seven steps as long as no inserted text
	// can form a placeholder for a later step: none holds "{", and the
	// timestamp, inserted before the column is found, no bracket. A plain
	// record's texts are known to be so, and its tag to be ASCII.
	const bool one_pass =
	        one_pass_ &&
	        (record.plain || (words::free_of<'{', '[', ']'>(record.timestamp) && words::free_of<'{'>(record.tag) &&
	                                 words::free_of<'{'>(record.level) && words::free_of<'{'>(record.message)));
	// The pairs aren't searched for "{": they go in at the last step, after which nothing is
	// replaced. The layout isn't filled in when this returns false.
	if (!one_pass) {
		return false;
	}
	layout.has_pairs = record.attached != nullptr;
	layout.ascii = record.plain && ascii_literals_;
	const size_t column_target = tag_width == 0 ? 0 : size_t(tag_width + 2);
	const size_t column_shown = (record.plain ? record.tag.size() : code_points(record.tag)) + 2;
	layout.padding = column_target > column_shown ? column_target - column_shown : 0;
	layout.ticks_size = size_t(
	        std::to_chars(layout.ticks, layout.ticks + sizeof(layout.ticks), record.ticks_msec).ptr - layout.ticks);
	size_t pairs_size = 0;
	if (layout.has_pairs) {
		for (const auto &[key, value] : *record.attached) {
			// The last pair has no ", " after it, so this is an upper bound: "a=1, b=2" counts as
			// 10 bytes and takes 8.
			pairs_size += key.size() + value.size() + 3; // "=" and ", "
		}
	}
	// The room every part takes, from the counts the template keeps, and what
	// the last short copy may write past them.
	const auto times = [this](Part part) { return size_t(counts_[size_t(part)]); };
	layout.room = LITERAL_READ + times(Part::literal) + times(Part::timestamp) * record.timestamp.size() +
	              times(Part::tag_column) * (layout.padding + record.tag.size() + 2) +
	              times(Part::tag) * record.tag.size() + times(Part::level) * record.level.size() +
	              times(Part::message) * record.message.size() + times(Part::ticks_msec) * layout.ticks_size +
	              times(Part::attached) * pairs_size;
	return true;
}

// Writes at `p` but returns the length from `base`, the start of the whole output. At least
// layout.room bytes must be writable from `p`, as nothing here checks for the end.
size_t LineTemplate::write(const RecordView &record, const Layout &layout, char *base, char *p) const {
	// Where the output stood after the last "{attached}": a tab before the next
	// one goes only if it came after that (the removal takes "\t{attached}" pairs
	// of the line, never a tab that a removal brought next to one).
	char *after_attached = base;
	for (const Segment &segment : segments_) {
		if (segment.length <= LITERAL_READ) {
			// A copy of fixed size, often longer than the literal. Only the real length is added
			// to `p`, so what follows overwrites the excess, and the room planned for covers it at
			// the end.
			std::memcpy(p, padded_text_.data() + segment.begin, LITERAL_READ);
			p += segment.length;
		} else {
			p = put(p, std::string_view(text_.data() + segment.begin, segment.length));
		}
		switch (segment.part) {
			case Part::literal:
				break;
			case Part::timestamp:
				p = put(p, record.timestamp);
				break;
			case Part::tag_column:
				// Eight spaces at a time: the overshoot, under LITERAL_READ, is written over.
				for (size_t at = 0; at < layout.padding; at += 8) {
					std::memcpy(p + at, "        ", 8);
				}
				p += layout.padding;
				*p++ = '[';
				p = put(p, record.tag);
				*p++ = ']';
				break;
			case Part::tag:
				p = put(p, record.tag);
				break;
			case Part::level:
				p = put(p, record.level);
				break;
			case Part::message:
				p = put(p, record.message);
				break;
			case Part::ticks_msec:
				p = put(p, std::string_view(layout.ticks, layout.ticks_size));
				break;
			case Part::attached:
				if (layout.has_pairs) {
					bool first = true;
					for (const auto &[key, value] : *record.attached) {
						if (!first) {
							p = put(p, ", ");
						}
						first = false;
						p = put(p, key);
						*p++ = '=';
						p = put(p, value);
					}
				} else if (p > after_attached && p[-1] == '\t') {
					// The tab may also end a value just inserted, such as a message: the
					// step-by-step replacement would take that one too.
					--p;
				}
				// In "\t\t{attached}{attached}" without pairs, the first placeholder removes one
				// tab and the second must leave the other, as replacing "\t{attached}" left to
				// right does.
				after_attached = p;
				break;
		}
	}
	return size_t(p - base);
}

void LineTemplate::render(const RecordView &record, uint64_t tag_width, std::string &out) const {
	Layout layout;
	if (!plan(record, tag_width, layout)) {
		out += render_line_step_by_step(text_, tag_width, record);
		return;
	}
	const size_t start = out.size();
	// Growing may move the string, so its address is taken only afterwards, and the record's texts
	// must not point into `out`. The second resize cuts off the room that wasn't used.
	out.resize(start + layout.room);
	out.resize(write(record, layout, out.data(), out.data() + start));
}

// Skips plan and works from the format itself, so it takes any template and record.
std::string LineTemplate::step_by_step(const RecordView &record, uint64_t tag_width) const {
	return render_line_step_by_step(text_, tag_width, record);
}

// The message goes in before the time, tag and pairs, so their placeholders inside it are replaced
// as well. The tag is empty and gets no column: "[{tag}]" comes out as "[]".
std::string render_suppression_notice(
        std::string_view format, std::string_view message, uint64_t ticks_msec, std::string_view timestamp) {
	std::string line(format);
	replace_all(line, "{level}", record::level_name(Level::VERBOSE));
	replace_all(line, "{message}", message);
	replace_all(line, "{ticks_msec}", decimal(ticks_msec));
	replace_all(line, "{timestamp}", timestamp);
	replace_all(line, "{tag}", "");
	replace_all(line, "{attached}", "");
	return line;
}

} // namespace sorvic_logger::record
