// Checking log lines: RapidJSON's strict reader (RFC 8259 grammar, well-formed
// UTF-8 validated) with one check of our own that a parser doesn't make: no
// whitespace between tokens, as the records are compact. Members keep their
// order; numbers keep the text they were written as.
#pragma once

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvic_test::json {

struct Value {
	enum Kind { null, boolean, number, string, array, object } kind = null;
	bool flag = false;
	std::string text; // a string's decoded UTF-8, or a number as written
	std::vector<Value> items;
	// An object's members in order; two vectors because a pair can't hold the
	// still incomplete Value.
	std::vector<std::string> keys;
	std::vector<Value> values;

	const Value *member(std::string_view name) const {
		for (size_t i = 0; i < keys.size(); ++i) {
			if (keys[i] == name) {
				return &values[i];
			}
		}
		return nullptr;
	}
};

// The flags every check reads with: UTF-8 validated, numbers as written, and
// in place, in a copy of the text. In place, the reader needs no stack of its
// own: RapidJSON 1.1 grows an empty one by an offset from a null pointer,
// which UBSan rightly reports.
inline constexpr unsigned PARSE_FLAGS =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;

// Outside strings, the text holds no whitespace (strings are skipped with their escapes).
inline bool compact(std::string_view text) {
	bool in_string = false;
	for (size_t i = 0; i < text.size(); ++i) {
		const char c = text[i];
		if (in_string) {
			if (c == '\\') {
				++i;
			} else if (c == '"') {
				in_string = false;
			}
		} else if (c == '"') {
			in_string = true;
		} else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
			return false;
		}
	}
	return true;
}

// Builds a Value from RapidJSON's reading events.
class Builder {
public:
	bool Null() { return add(Value{}); }
	bool Bool(bool b) {
		Value v;
		v.kind = Value::boolean;
		v.flag = b;
		return add(std::move(v));
	}
	bool RawNumber(const char *s, rapidjson::SizeType length, bool) {
		return add(text_value(Value::number, s, length));
	}
	bool String(const char *s, rapidjson::SizeType length, bool) { return add(text_value(Value::string, s, length)); }
	bool Key(const char *s, rapidjson::SizeType length, bool) {
		open_.back().keys.emplace_back(s, length);
		return true;
	}
	bool StartObject() { return open(Value::object); }
	bool EndObject(rapidjson::SizeType) { return close(); }
	bool StartArray() { return open(Value::array); }
	bool EndArray(rapidjson::SizeType) { return close(); }
	// Never called with kParseNumbersAsStringsFlag.
	bool Int(int) { return false; }
	bool Uint(unsigned) { return false; }
	bool Int64(int64_t) { return false; }
	bool Uint64(uint64_t) { return false; }
	bool Double(double) { return false; }

	std::optional<Value> result;

private:
	static Value text_value(Value::Kind kind, const char *s, rapidjson::SizeType length) {
		Value v;
		v.kind = kind;
		v.text.assign(s, length);
		return v;
	}
	bool open(Value::Kind kind) {
		Value v;
		v.kind = kind;
		open_.push_back(std::move(v));
		return true;
	}
	bool close() {
		Value done = std::move(open_.back());
		open_.pop_back();
		return add(std::move(done));
	}
	bool add(Value v) {
		if (open_.empty()) {
			result = std::move(v);
		} else if (open_.back().kind == Value::object) {
			open_.back().values.push_back(std::move(v));
		} else {
			open_.back().items.push_back(std::move(v));
		}
		return true;
	}
	std::vector<Value> open_;
};

// The one value that makes up the whole text, or nullopt; `error` gets RapidJSON's reason.
inline std::optional<Value> parse(std::string_view text, std::string *error = nullptr) {
	if (!compact(text)) {
		if (error != nullptr) {
			*error = "whitespace between tokens";
		}
		return std::nullopt;
	}
	// The copy ends at its first NUL for the reader; a raw NUL is never valid JSON.
	if (text.find('\0') != std::string_view::npos) {
		if (error != nullptr) {
			*error = "raw NUL character";
		}
		return std::nullopt;
	}
	std::string copy(text);
	rapidjson::InsituStringStream stream(copy.data());
	Builder builder;
	rapidjson::Reader reader;
	const rapidjson::ParseResult ok = reader.Parse<PARSE_FLAGS>(stream, builder);
	if (!ok) {
		if (error != nullptr) {
			*error = std::string(rapidjson::GetParseError_En(ok.Code())) + " at " + std::to_string(ok.Offset());
		}
		return std::nullopt;
	}
	return std::move(builder.result);
}

} // namespace sorvic_test::json

namespace sorvic_test::json {

// The reader's earlier form: `Reader(text).document()` is `parse(text)`.
class Reader {
public:
	explicit Reader(std::string_view text) : text_(text) {}
	std::optional<Value> document() const { return parse(text_); }

private:
	std::string_view text_;
};

} // namespace sorvic_test::json
