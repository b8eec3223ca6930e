/*
 * Makes an entry's texts fit for the console by spelling out control characters and Unicode line
 * separators, with line breaks turned into CONTINUATION. unsafe_at decides for both sides:
 * console_plain asks whether anything needs changing, and append_console_text rewrites just that,
 * so the two agree. A backslash already in the text stays as it is, so an escape can't be told
 * from the same characters typed.
 */
#include "record/console_text.h"

#include "record/byte_words.h"

#include <cstdint>

namespace sorvic_logger::record {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// The length of the unsafe character at `i` (0 when it is safe).
size_t unsafe_at(std::string_view text, size_t i) {
	// Past the end reads as 0, so a sequence cut short there matches no case below and counts as
	// safe.
	const auto byte = [&](size_t k) {
		return k < text.size() ? static_cast<unsigned char>(text[k]) : (unsigned char)0;
	};
	const unsigned char c = byte(i);
	if (c < 0x20) {
		return c == '\t' ? 0 : 1;
	}
	if (c == 0x7F) {
		return 1;
	}
	if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
		return 2; // U+0080 to U+009F
	}
	if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
		return 3; // U+2028, U+2029
	}
	return 0;
}

void append_code_point(uint32_t code_point, std::string &out) {
	out += "\\u";
	for (int shift = 12; shift >= 0; shift -= 4) {
		out += HEX[(code_point >> shift) & 0xF];
	}
}

} // namespace

bool console_plain(std::string_view text) {
	using namespace words;
	// Printable ASCII throughout, looked at a word at a time, is plain; anything
	// else (a control, DEL, TAB or a byte of a longer character) is looked at
	// byte by byte.
	if (!some_word(text, [](uint64_t word) {
		    return ((has_byte_below(word, 0x20) | has_byte(word, 0x7F) | word) & HIGH_BITS) != 0;
	    })) {
		return true;
	}
	// Stepping by single bytes is enough: a UTF-8 continuation byte, 0x80 to 0xBF, matches no case
	// of unsafe_at.
	for (size_t at = 0; at < text.size(); ++at) {
		if (unsafe_at(text, at) != 0) {
			return false;
		}
	}
	return true;
}

void append_console_text(std::string_view text, std::string &out) {
	size_t i = 0;
	while (i < text.size()) {
		const size_t length = unsafe_at(text, i);
		if (length == 0) {
			out += text[i++];
			continue;
		}
		const auto c = static_cast<unsigned char>(text[i]);
		// A CR LF pair gives one CONTINUATION, not two; a CR alone is spelled out below.
		if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
			out += CONTINUATION;
			i += c == '\r' ? 2 : 1;
			continue;
		}
		if (c == '\r') {
			out += "\\r";
		} else if (length == 1) {
			out += "\\x";
			out += HEX[c >> 4];
			out += HEX[c & 0xF];
		} else if (length == 2) {
			append_code_point(static_cast<unsigned char>(text[i + 1]), out);
		} else {
			// The last byte carries the low six bits: for E2 80 A8, 0x2000 + 0xA8 - 0x80 = 0x2028.
			append_code_point(0x2000 + static_cast<unsigned char>(text[i + 2]) - 0x80, out);
		}
		i += length;
	}
}

std::string console_text(std::string_view text) {
	std::string out;
	out.reserve(text.size() + 8);
	append_console_text(text, out);
	return out;
}

bool console_plain(const RecordView &record) {
	if (!console_plain(record.tag) || !console_plain(record.message)) {
		return false;
	}
	if (record.attached) {
		for (const auto &[key, value] : *record.attached) {
			if (!console_plain(key) || !console_plain(value)) {
				return false;
			}
		}
	}
	return true;
}

JsonLogEntry console_record(const RecordView &record) {
	JsonLogEntry shown;
	shown.timestamp = record.timestamp;
	shown.tag = console_text(record.tag);
	shown.level = record.level;
	shown.message = console_text(record.message);
	shown.ticks_msec = record.ticks_msec;
	if (record.attached != nullptr) {
		shown.attached = record.attached->transformed([](const std::string &text) { return console_text(text); });
	}
	return shown;
}

} // namespace sorvic_logger::record
