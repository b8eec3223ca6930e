/*
 * Turns a log record into one line of compact JSON, appended to a string the caller owns.
 * to_json_line calls write_json, which passes names and text values through write_json_string, so
 * escaping happens in one place. Text already in the output stays in front.
 */
#include "entry.h"

#include <array>
#include <charconv>

namespace sorvic_logger::entry {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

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

void write_member_name(std::string_view name, std::string &out) {
	write_json_string(name, out);
	out += ':';
}

} // namespace

void write_json_string(std::string_view text, std::string &out) {
	out += '"';
	size_t run_start = 0;
	for (size_t i = 0; i < text.size(); ++i) {
		// Unsigned, because bytes from 0x80 up are negative where char is signed and would pass
		// for control characters.
		const auto byte = static_cast<unsigned char>(text[i]);
		const std::string_view escape = short_escape(text[i]);
		if (escape.empty() && byte >= 0x20) {
			continue;
		}
		// Copies the pending plain run at once: in a"b the quote at i = 1 appends one byte, and
		// the next run starts at 2.
		out.append(text, run_start, i - run_start);
		if (!escape.empty()) {
			out += escape;
		} else {
			const char unicode[] = {'\\', 'u', '0', '0', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
			out.append(unicode, sizeof(unicode));
		}
		run_start = i + 1;
	}
	out.append(text, run_start, text.size() - run_start);
	out += '"';
}

void write_json(const JsonLogEntry &record, std::string &out) {
	out += '{';
	for (const auto &[name, value] : {std::pair<std::string_view, const std::string &>{"timestamp", record.timestamp},
	             {"tag", record.tag}, {"level", record.level}, {"message", record.message}}) {
		write_member_name(name, out);
		write_json_string(value, out);
		out += ',';
	}
	write_member_name("ticks_msec", out);
	// The largest uint64_t has 20 digits, so the conversion always fits.
	std::array<char, 24> digits{};
	const std::to_chars_result written = std::to_chars(digits.data(), digits.data() + digits.size(), record.ticks_msec);
	out.append(digits.data(), written.ptr);
	// The comma belongs to this member, so leaving it out for a missing or empty map keeps the
	// JSON valid.
	if (record.attached && !record.attached->empty()) {
		out += ',';
		write_member_name("attached", out);
		out += '{';
		bool first = true;
		for (const auto &[key, value] : *record.attached) {
			if (!first) {
				out += ',';
			}
			first = false;
			write_json_string(key, out);
			out += ':';
			write_json_string(value, out);
		}
		out += '}';
	}
	out += '}';
}

std::string to_json_line(const JsonLogEntry &record) {
	std::string line;
	line.reserve(128);
	write_json(record, line);
	line += '\n';
	return line;
}

} // namespace sorvic_logger::entry
