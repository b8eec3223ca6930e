#include "record/entry.h"

#include "record/byte_words.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace sorvic_logger::record {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// What the string writer does with each byte: copy it, escape it, or check the
// UTF-8 sequence it starts.
enum ByteKind : uint8_t { COPY, ESCAPE, SEQUENCE };

constexpr std::array<ByteKind, 256> BYTE_KINDS = [] {
	std::array<ByteKind, 256> kinds{};
	for (size_t b = 0; b < kinds.size(); ++b) {
		kinds[b] = b < 0x20 || b == '"' || b == '\\' ? ESCAPE : b < 0x80 ? COPY : SEQUENCE;
	}
	return kinds;
}();

// The two-character escapes; other control characters use \u00XX.
constexpr std::string_view short_escape(char c) {
	switch (c) {
		case '"':
			return "\\\"";
		case '\\':
			return "\\\\";
		case '\b':
			return "\\b";
		case '\t':
			return "\\t";
		case '\n':
			return "\\n";
		case '\f':
			return "\\f";
		case '\r':
			return "\\r";
		default:
			return {};
	}
}

// Writes the escape of `byte` at `p`; returns the end.
char *put_escape(char *p, unsigned char byte) {
	const std::string_view escape = short_escape(char(byte));
	if (!escape.empty()) {
		p[0] = escape[0];
		p[1] = escape[1];
		return p + 2;
	}
	const char unicode[] = {'\\', 'u', '0', '0', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
	std::memcpy(p, unicode, sizeof(unicode));
	return p + sizeof(unicode);
}

struct Sequence {
	size_t length; // bytes taken: the whole sequence, or the ill-formed part to replace
	bool well_formed;
};

// The UTF-8 sequence that starts with the non-ASCII byte at `text[0]`, by the
// table of well-formed byte sequences: the lead byte sets the range of the
// second byte, every later byte is 80..BF.
Sequence read_sequence(std::string_view text) {
	const auto lead = static_cast<unsigned char>(text[0]);
	size_t length = 0;
	unsigned char second_min = 0x80;
	unsigned char second_max = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		second_min = lead == 0xE0 ? 0xA0 : 0x80;
		second_max = lead == 0xED ? 0x9F : 0xBF;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		second_min = lead == 0xF0 ? 0x90 : 0x80;
		second_max = lead == 0xF4 ? 0x8F : 0xBF;
	} else {
		return {1, false};
	}
	for (size_t i = 1; i < length; ++i) {
		if (i >= text.size()) {
			return {i, false};
		}
		const auto byte = static_cast<unsigned char>(text[i]);
		const unsigned char min = i == 1 ? second_min : 0x80;
		const unsigned char max = i == 1 ? second_max : 0xBF;
		if (byte < min || byte > max) {
			return {i, false};
		}
	}
	return {length, true};
}

// The text of one record is written through a cursor into room reserved for
// its worst case: each byte of a text becomes at most six (\u00XX), and an
// ill-formed sequence of one to three bytes becomes three (U+FFFD).
constexpr size_t WORST_CASE_PER_BYTE = 6;

size_t string_room(std::string_view text) {
	return text.size() * WORST_CASE_PER_BYTE + 2;
}

char *put(char *p, std::string_view text) {
	std::memcpy(p, text.data(), text.size());
	return p + text.size();
}

// Whether eight bytes, read as one word, can all be copied as they are: none
// is a control character, a quote, a backslash or above ASCII.
constexpr bool plain_word(uint64_t word) {
	using namespace words;
	return ((word | has_byte_below(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\')) & HIGH_BITS) == 0;
}

using words::WORD;

// Writes `text` as a JSON string, quotes included, at `p`; returns the end.
// Plain text, the common case, is copied whole; else a plain word goes as it
// is, a word with anything else in it byte by byte.
char *put_string(char *p, std::string_view text) {
	*p++ = '"';
	if (!words::some_word(text, [](uint64_t word) { return !plain_word(word); })) {
		p = words::copy(p, text);
		*p++ = '"';
		return p;
	}
	const char *const data = text.data();
	const size_t size = text.size();
	size_t i = 0;
	while (i < size) {
		if (size - i >= WORD) {
			uint64_t word = 0;
			std::memcpy(&word, data + i, WORD);
			if (plain_word(word)) {
				std::memcpy(p, &word, WORD);
				p += WORD;
				i += WORD;
				continue;
			}
		} else if (plain_word(words::word_at(text, i, 'a'))) {
			// A plain tail, shorter than a word: copied as it is.
			for (; i < size; ++i) {
				*p++ = data[i];
			}
			break;
		}
		// A sequence may end past this word.
		const size_t word_end = std::min(size, i + WORD);
		while (i < word_end) {
			const auto byte = static_cast<unsigned char>(data[i]);
			const ByteKind kind = BYTE_KINDS[byte];
			if (kind == COPY) {
				*p++ = char(byte);
				++i;
			} else if (kind == ESCAPE) {
				p = put_escape(p, byte);
				++i;
			} else {
				const Sequence sequence = read_sequence(text.substr(i));
				p = sequence.well_formed ? put(p, text.substr(i, sequence.length)) : put(p, REPLACEMENT_CHARACTER);
				i += sequence.length;
			}
		}
	}
	*p++ = '"';
	return p;
}

constexpr size_t DECIMAL_ROOM = 20;

char *put_decimal(char *p, uint64_t value) {
	return std::to_chars(p, p + DECIMAL_ROOM, value).ptr;
}

constexpr std::string_view TIMESTAMP_NAME = "{\"timestamp\":";
constexpr std::string_view TAG_NAME = ",\"tag\":";
constexpr std::string_view LEVEL_NAME = ",\"level\":";
constexpr std::string_view MESSAGE_NAME = ",\"message\":";
constexpr std::string_view TICKS_NAME = ",\"ticks_msec\":";
constexpr std::string_view ATTACHED_NAME = ",\"attached\":{";
constexpr std::string_view SOURCE_FILE_NAME = ",\"source\":{\"file\":";
constexpr std::string_view SOURCE_LINE_NAME = ",\"line\":";
constexpr std::string_view SOURCE_FUNCTION_NAME = ",\"function\":";
constexpr std::string_view CONTEXT_MEMBER = ",\"context\":true";
static_assert(CONTEXT_MEMBER.substr(2, CONTEXT_MEMBER_NAME.size()) == CONTEXT_MEMBER_NAME);

// The "source" member, with the comma before it.
template <typename Out>
void each_source_part(Out &out, const Source &source) {
	out.text(SOURCE_FILE_NAME);
	out.string(source.file);
	out.text(SOURCE_LINE_NAME);
	out.decimal(source.line);
	out.text(SOURCE_FUNCTION_NAME);
	out.string(source.function);
	out.text("}");
}

// The members of a record, in the order they are written: the one description
// that both the room of a record and its writer follow, so the two can't
// disagree. `out` is a Room (counts each part's worst case) or a Cursor
// (writes it). Member names never need escaping: each is written with its
// punctuation.
template <typename Out>
void each_part(Out &out, const RecordView &record) {
	const bool plain = record.plain;
	out.text(TIMESTAMP_NAME);
	out.string(record.timestamp, plain);
	out.text(TAG_NAME);
	out.string(record.tag, plain);
	out.text(LEVEL_NAME);
	out.string(record.level, plain);
	out.text(MESSAGE_NAME);
	out.string(record.message, plain);
	out.text(TICKS_NAME);
	out.decimal(record.ticks_msec);
	if (record.attached != nullptr) {
		out.text(ATTACHED_NAME);
		bool first = true;
		for (const auto &[key, value] : *record.attached) {
			if (!first) {
				out.text(",");
			}
			first = false;
			out.string(key, plain);
			out.text(":");
			out.string(value, plain);
		}
		out.text("}");
	}
	if (record.source) {
		each_source_part(out, *record.source);
	}
	if (record.context) {
		out.text(CONTEXT_MEMBER);
	}
	out.text("}");
}

// The most bytes each part can take.
struct Room {
	size_t bytes = 0;
	void text(std::string_view part) { bytes += part.size(); }
	void string(std::string_view value, bool = false) { bytes += string_room(value); }
	void decimal(uint64_t) { bytes += DECIMAL_ROOM; }
};

// Writes each part at `p`, which has the room above. A text known to be plain
// is copied without a look. A string is written through a copy of `p`: to the
// compiler any byte stored could be `p` itself, read again after each one.
struct Cursor {
	char *p;
	void text(std::string_view part) { p = put(p, part); }
	void string(std::string_view value, bool plain = false) {
		char *q = p;
		if (plain) {
			*q++ = '"';
			q = words::copy(q, value);
			*q++ = '"';
		} else {
			q = put_string(q, value);
		}
		p = q;
	}
	void decimal(uint64_t value) { p = put_decimal(p, value); }
};

size_t record_room(const RecordView &record) {
	Room room;
	each_part(room, record);
	return room.bytes;
}

char *put_record(char *p, const RecordView &record) {
	Cursor cursor{p};
	each_part(cursor, record);
	return cursor.p;
}

// Appends what `write` puts, given at most `room` bytes of it, to `out`.
template <typename Write>
void append_through_cursor(std::string &out, size_t room, Write &&write) {
	if (room <= JSON_STACK_ROOM) {
		char stack[JSON_STACK_ROOM];
		out.append(stack, size_t(write(stack) - stack));
		return;
	}
	const size_t start = out.size();
	out.resize(start + room);
	out.resize(size_t(write(out.data() + start) - out.data()));
}

} // namespace

void append_source_member(std::string &out, const Source &source) {
	Room room;
	each_source_part(room, source);
	append_through_cursor(out, room.bytes, [&](char *p) {
		Cursor cursor{p};
		each_source_part(cursor, source);
		return cursor.p;
	});
}

namespace {

// Whether some byte of the word is a control, above "z", a quote or a
// backslash. "{" may form a placeholder; "|", "}", "~" and DEL are taken with
// it, in one test, and simply go the careful way.
constexpr bool unplain_word(uint64_t word) {
	using namespace words;
	const uint64_t above_z = word + EACH_BYTE * (0x7F - 'z');
	return ((word | above_z | has_byte_below(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\')) & HIGH_BITS) !=
	       0;
}

bool plain_text(std::string_view text) {
	return !words::some_word(text, [](uint64_t word) { return unplain_word(word); });
}

} // namespace

bool plain_texts(std::string_view tag, std::string_view message, const Attached *attached) {
	if (!plain_text(tag) || !plain_text(message)) {
		return false;
	}
	if (attached != nullptr) {
		for (const auto &[key, value] : *attached) {
			if (!plain_text(key) || !plain_text(value)) {
				return false;
			}
		}
	}
	return true;
}

void write_json_string(std::string_view text, std::string &out) {
	append_through_cursor(out, string_room(text), [&](char *p) { return put_string(p, text); });
}

void write_json(const RecordView &record, std::string &out) {
	append_through_cursor(out, record_room(record), [&](char *p) { return put_record(p, record); });
}

size_t json_line_room(const RecordView &record) {
	return record_room(record) + 1;
}

char *put_json_line(char *p, const RecordView &record) {
	p = put_record(p, record);
	*p++ = '\n';
	return p;
}

void append_json_line(std::string &out, const RecordView &record) {
	append_through_cursor(out, json_line_room(record), [&](char *p) { return put_json_line(p, record); });
}

std::string to_json_line(const RecordView &record) {
	std::string line;
	append_json_line(line, record);
	return line;
}

} // namespace sorvic_logger::record
