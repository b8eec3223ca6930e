// libFuzzer target for the JSON record writer. The input, valid UTF-8, is cut
// into the fields of one record; the line written for it must be one compact
// line of valid JSON that decodes back to exactly those fields, with no escape
// where the text could have stood as it is.
//
// Input layout: fields separated by a backslash; a backslash and a "-" stand
// for one backslash inside a field, so empty fields and backslashes both fit. Fields, in order: timestamp, tag,
// level, message, ticks (decimal, else hashed to a number), key, value. With a
// key but no value the record gets an empty map; with both it gets the pair.
#include "entry.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sorvic_logger::entry::Attached;
using sorvic_logger::entry::JsonLogEntry;

[[noreturn]] void fail(const char *what) {
	std::fprintf(stderr, "json_record_fuzz: %s\n", what);
	std::abort();
}

void check(bool condition, const char *what) {
	if (!condition) {
		fail(what);
	}
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
	size_t i = 0;
	while (i < text.size()) {
		const auto lead = static_cast<unsigned char>(text[i]);
		size_t length = 0;
		uint32_t code = 0;
		uint32_t min = 0;
		if (lead < 0x80) {
			++i;
			continue;
		} else if ((lead & 0xE0) == 0xC0) {
			length = 2, code = lead & 0x1Fu, min = 0x80;
		} else if ((lead & 0xF0) == 0xE0) {
			length = 3, code = lead & 0x0Fu, min = 0x800;
		} else if ((lead & 0xF8) == 0xF0) {
			length = 4, code = lead & 0x07u, min = 0x10000;
		} else {
			return false;
		}
		if (text.size() - i < length) {
			return false;
		}
		for (size_t k = 1; k < length; ++k) {
			const auto next = static_cast<unsigned char>(text[i + k]);
			if ((next & 0xC0) != 0x80) {
				return false;
			}
			code = (code << 6) | (next & 0x3Fu);
		}
		if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
			return false;
		}
		i += length;
	}
	return true;
}

void append_utf8(uint32_t code, std::string &out) {
	if (code < 0x80) {
		out += static_cast<char>(code);
	} else if (code < 0x800) {
		out += static_cast<char>(0xC0 | (code >> 6));
		out += static_cast<char>(0x80 | (code & 0x3F));
	} else if (code < 0x10000) {
		out += static_cast<char>(0xE0 | (code >> 12));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (code & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (code >> 18));
		out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (code & 0x3F));
	}
}

bool has_short_escape(uint32_t code) {
	return code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r';
}

// A strict decoder for compact JSON: any whitespace between tokens is an
// error, as is any escape the writer is not meant to use.
class Decoder {
public:
	explicit Decoder(std::string_view text) : text_(text) {}

	bool at_end() const { return pos_ == text_.size(); }

	void expect(char c) {
		check(pos_ < text_.size() && text_[pos_] == c, "unexpected character");
		++pos_;
	}

	bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

	std::string string() {
		expect('"');
		std::string out;
		while (true) {
			check(pos_ < text_.size(), "unterminated string");
			const char c = text_[pos_++];
			if (c == '"') {
				return out;
			}
			check(static_cast<unsigned char>(c) >= 0x20, "raw control character in a string");
			if (c != '\\') {
				out += c;
				continue;
			}
			check(pos_ < text_.size(), "unterminated escape");
			const char e = text_[pos_++];
			switch (e) {
				case '"':
					out += '"';
					break;
				case '\\':
					out += '\\';
					break;
				case 'b':
					out += '\b';
					break;
				case 't':
					out += '\t';
					break;
				case 'n':
					out += '\n';
					break;
				case 'f':
					out += '\f';
					break;
				case 'r':
					out += '\r';
					break;
				case 'u':
					append_utf8(unicode_escape(), out);
					break;
				default:
					// "\/" is valid JSON but the writer leaves "/" as it is.
					fail("escape the writer does not use");
			}
		}
	}

	uint64_t number() {
		const size_t start = pos_;
		while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
			++pos_;
		}
		const std::string_view digits = text_.substr(start, pos_ - start);
		check(!digits.empty(), "missing number");
		check(digits.size() == 1 || digits[0] != '0', "leading zero");
		uint64_t value = 0;
		const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
		check(result.ec == std::errc() && result.ptr == digits.data() + digits.size(), "number out of range");
		return value;
	}

private:
	uint32_t hex4() {
		check(text_.size() - pos_ >= 4, "short \\u escape");
		uint32_t value = 0;
		for (int k = 0; k < 4; ++k) {
			const char h = text_[pos_++];
			uint32_t digit = 0;
			if (h >= '0' && h <= '9') {
				digit = uint32_t(h - '0');
			} else if (h >= 'a' && h <= 'f') {
				digit = uint32_t(h - 'a' + 10);
			} else {
				fail("\\u escape not in lower-case hex");
			}
			value = (value << 4) | digit;
		}
		return value;
	}

	// Only controls without a short form may be written as \u escapes.
	uint32_t unicode_escape() {
		const uint32_t code = hex4();
		check(code < 0x20, "\\u escape for a character that needs none");
		check(!has_short_escape(code), "\\u escape for a character with a short escape");
		return code;
	}

	std::string_view text_;
	size_t pos_ = 0;
};

// A backslash ends a field unless a "-" follows: then it is a literal one.
std::vector<std::string> split_fields(std::string_view input) {
	std::vector<std::string> fields(1);
	for (size_t i = 0; i < input.size(); ++i) {
		if (input[i] != '\\') {
			fields.back() += input[i];
		} else if (i + 1 < input.size() && input[i + 1] == '-') {
			fields.back() += '\\';
			++i;
		} else {
			fields.emplace_back();
		}
	}
	return fields;
}

uint64_t ticks_from(std::string_view field) {
	uint64_t value = 0;
	const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
	if (!field.empty() && result.ec == std::errc() && result.ptr == field.data() + field.size()) {
		return value;
	}
	uint64_t hash = 14695981039346656037ULL; // FNV-1a
	for (const char c : field) {
		hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
	}
	return hash;
}

JsonLogEntry record_from(const std::vector<std::string> &fields) {
	const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
	JsonLogEntry record{field(0), field(1), field(2), field(3), ticks_from(field(4)), std::nullopt};
	if (fields.size() == 6) {
		record.attached = Attached{};
	} else if (fields.size() >= 7) {
		record.attached = Attached{{fields[5], fields[6]}};
	}
	return record;
}

void check_line(const JsonLogEntry &record) {
	const std::string line = sorvic_logger::entry::to_json_line(record);
	check(!line.empty() && line.back() == '\n', "line does not end in a line feed");
	check(line.find('\n') == line.size() - 1, "line feed inside the line");
	check(line.find('\r') == std::string::npos, "carriage return in the line");
	check(valid_utf8(line), "line is not valid UTF-8");

	std::string json;
	sorvic_logger::entry::write_json(record, json);
	check(json == std::string_view(line).substr(0, line.size() - 1), "line is not the record's JSON text");

	Decoder decoder(json);
	decoder.expect('{');
	const auto member = [&](const char *name) {
		check(decoder.string() == name, "members out of order");
		decoder.expect(':');
	};
	member("timestamp");
	check(decoder.string() == record.timestamp, "timestamp differs");
	decoder.expect(',');
	member("tag");
	check(decoder.string() == record.tag, "tag differs");
	decoder.expect(',');
	member("level");
	check(decoder.string() == record.level, "level differs");
	decoder.expect(',');
	member("message");
	check(decoder.string() == record.message, "message differs");
	decoder.expect(',');
	member("ticks_msec");
	check(decoder.number() == record.ticks_msec, "ticks differ");

	const bool has_pairs = record.attached && !record.attached->empty();
	if (has_pairs) {
		decoder.expect(',');
		member("attached");
		decoder.expect('{');
		const auto &[key, value] = *record.attached->begin();
		check(decoder.string() == key, "key differs");
		decoder.expect(':');
		check(decoder.string() == value, "value differs");
		decoder.expect('}');
	}
	check(!decoder.next_is(','), "unexpected member");
	decoder.expect('}');
	check(decoder.at_end(), "text after the object");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const std::string_view input(reinterpret_cast<const char *>(data), size);
	if (!valid_utf8(input)) {
		return -1; // not kept in the corpus
	}
	check_line(record_from(split_fields(input)));
	return 0;
}
