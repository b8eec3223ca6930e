// libFuzzer target for the JSON record writer. The input, any bytes, is cut
// into the fields of one record; the line written for it must be one compact
// line of valid UTF-8 JSON that RapidJSON's validating reader accepts and that
// decodes back to those fields (each ill-formed UTF-8 sequence as U+FFFD),
// with no escape where the text could have stood as it is, and no longer than
// the room the writer reserves for it.
//
// Input layout: fields separated by a backslash; a backslash and a "-" stand
// for one backslash inside a field, so empty fields and backslashes both fit. Fields, in order: timestamp, tag,
// level, message, ticks (decimal, else hashed to a number), key, value, source
// file, source line (as the ticks), source function, context. With a key but
// no value the record gets an empty map; with both it gets the pair; with a
// source file it gets a source, its missing fields empty or zero; with an
// eleventh field, whatever it holds, it is marked as a record of the context.
#include "record/entry.h"

#include "json_check.h"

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

using sorvic_logger::record::Attached;
using sorvic_logger::record::JsonLogEntry;
using sorvic_logger::record::Source;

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

bool has_short_escape(uint32_t code) {
	return code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r';
}

// What the writer must make of a field: each well-formed sequence as it is, and
// one U+FFFD for each maximal subpart of an ill-formed one (the longest start
// that some continuation bytes could still complete). Found by trying
// completions, not by the writer's table of byte ranges.
std::string expected_text(std::string_view field) {
	std::string out;
	size_t i = 0;
	while (i < field.size()) {
		const auto lead = static_cast<unsigned char>(field[i]);
		const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
		const std::string_view whole = field.substr(i, length);
		if (whole.size() == length && valid_utf8(whole)) {
			out.append(whole);
			i += length;
			continue;
		}
		// Completing with the lowest or the highest continuation byte reaches every
		// range a lead and second byte allow.
		const auto completes = [&](size_t k) {
			for (const char fill : {'\x80', '\xBF'}) {
				std::string trial(field.substr(i, k));
				trial.append(length - k, fill);
				if (valid_utf8(trial)) {
					return true;
				}
			}
			return false;
		};
		size_t part = 1;
		while (part + 1 < length && i + part < field.size() &&
		        (static_cast<unsigned char>(field[i + part]) & 0xC0) == 0x80 && completes(part + 1)) {
			++part;
		}
		out += "\xEF\xBF\xBD";
		i += part;
	}
	return out;
}

// The check a parser doesn't make: no escape where the text could stand as
// it is. Backslashes occur only inside strings, so the line is read whole.
void check_escapes(std::string_view json) {
	for (size_t i = 0; i < json.size(); ++i) {
		if (json[i] != '\\') {
			continue;
		}
		check(i + 1 < json.size(), "line ends in a backslash");
		const char e = json[++i];
		if (e == '"' || e == '\\' || e == 'b' || e == 't' || e == 'n' || e == 'f' || e == 'r') {
			continue;
		}
		// "\/" is valid JSON but the writer leaves "/" as it is.
		check(e == 'u', "escape the writer does not use");
		check(json.size() - i > 4, "short \\u escape");
		uint32_t code = 0;
		for (int k = 1; k <= 4; ++k) {
			const char h = json[i + size_t(k)];
			check((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'), "\\u escape not in lower-case hex");
			code = (code << 4) | uint32_t(h <= '9' ? h - '0' : h - 'a' + 10);
		}
		check(code < 0x20, "\\u escape for a character that needs none");
		check(!has_short_escape(code), "\\u escape for a character with a short escape");
		i += 4;
	}
}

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
	if (fields.size() >= 8) {
		record.source = Source{fields[7], fields.size() >= 9 ? ticks_from(fields[8]) : 0, field(9)};
	}
	record.context = fields.size() >= 11;
	return record;
}

void check_line(const JsonLogEntry &record) {
	const std::string line = sorvic_logger::record::to_json_line(record);
	check(!line.empty() && line.back() == '\n', "line does not end in a line feed");
	check(line.find('\n') == line.size() - 1, "line feed inside the line");
	check(line.find('\r') == std::string::npos, "carriage return in the line");
	check(valid_utf8(line), "line is not valid UTF-8");
	check(line.size() <= sorvic_logger::record::json_line_room(record), "line longer than its room");

	std::string json;
	sorvic_logger::record::write_json(record, json);
	check(json == std::string_view(line).substr(0, line.size() - 1), "line is not the record's JSON text");
	check_escapes(json);

	// The oracle: RapidJSON's strict reader, validating UTF-8.
	using sorvic_test::json::Value;
	std::string error;
	const std::optional<Value> doc = sorvic_test::json::parse(json, &error);
	if (!doc) {
		std::fprintf(stderr, "json_record_fuzz: %s\n", error.c_str());
	}
	check(doc.has_value(), "RapidJSON rejects the line");
	check(doc->kind == Value::object, "line is not an object");
	const bool has_pairs = record.attached && !record.attached->empty();
	std::vector<std::string> names = {"timestamp", "tag", "level", "message", "ticks_msec"};
	if (has_pairs) {
		names.emplace_back("attached");
	}
	if (record.source) {
		names.emplace_back("source");
	}
	if (record.context) {
		names.emplace_back("context");
	}
	check(doc->keys == names, "members differ or out of order");
	const auto text_of = [&](const Value *v) {
		check(v->kind == Value::string, "member is not a string");
		return v->text;
	};
	check(text_of(doc->member("timestamp")) == expected_text(record.timestamp), "timestamp differs");
	check(text_of(doc->member("tag")) == expected_text(record.tag), "tag differs");
	check(text_of(doc->member("level")) == expected_text(record.level), "level differs");
	check(text_of(doc->member("message")) == expected_text(record.message), "message differs");
	// Plain digits as written, no leading zero, the record's value.
	const auto check_number = [](const Value *v, uint64_t expected) {
		check(v->kind == Value::number, "number is not a number");
		check(v->text.find_first_not_of("0123456789") == std::string::npos, "number not plain digits");
		check(v->text.size() == 1 || v->text[0] != '0', "leading zero");
		check(v->text == std::to_string(expected), "number differs");
	};
	check_number(doc->member("ticks_msec"), record.ticks_msec);
	if (has_pairs) {
		const Value *attached = doc->member("attached");
		check(attached->kind == Value::object && attached->keys.size() == 1, "attached is not one pair");
		const auto &[key, value] = *record.attached->begin();
		check(attached->keys[0] == expected_text(key), "key differs");
		check(text_of(&attached->values[0]) == expected_text(value), "value differs");
	}
	if (record.source) {
		const Value *source = doc->member("source");
		check(source->kind == Value::object && source->keys == std::vector<std::string>{"file", "line", "function"},
		        "source members differ or out of order");
		check(text_of(source->member("file")) == expected_text(record.source->file), "source file differs");
		check_number(source->member("line"), record.source->line);
		check(text_of(source->member("function")) == expected_text(record.source->function), "source function differs");
	}
	if (record.context) {
		const Value *context = doc->member("context");
		check(context->kind == Value::boolean && context->flag, "context is not true");
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const std::string_view input(reinterpret_cast<const char *>(data), size);
	check_line(record_from(split_fields(input)));
	return 0;
}
