// The record of one written entry and its JSON Lines form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvic_logger::entry {

using Attached = std::unordered_map<std::string, std::string>;

// Where a script made the entry: its file, line and function.
struct Source {
	std::string file;
	uint64_t line = 0;
	std::string function;
};

struct JsonLogEntry {
	std::string timestamp;
	std::string tag;
	std::string level;
	std::string message;
	uint64_t ticks_msec = 0;
	std::optional<Attached> attached; // present only with at least one pair
	std::optional<Source> source{};   // written last, only when set
};

// Appends the record's compact JSON text to `out`.
void write_json(const JsonLogEntry &record, std::string &out);
// Appends `text` as a JSON string, quotes included. Each ill-formed UTF-8
// sequence (each maximal subpart, as Unicode counts them) becomes U+FFFD, so
// the result is always valid UTF-8.
void write_json_string(std::string_view text, std::string &out);
// Appends one line of the log file, the JSON text and a line feed, to `out`:
// a buffer reused for a whole batch.
void append_json_line(std::string &out, const JsonLogEntry &record);
// One line of the log file: the JSON text and a line feed.
std::string to_json_line(const JsonLogEntry &record);

} // namespace sorvic_logger::entry
