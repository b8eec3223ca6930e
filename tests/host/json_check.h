// A small strict JSON reader for checking log lines: RFC 8259 grammar, no
// whitespace between tokens (the records are compact), well-formed UTF-8, every
// control character escaped. Members keep their order.
#pragma once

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

class Reader {
public:
	explicit Reader(std::string_view text) : s_(text) {}

	// The one value that makes up the whole text, or nullopt.
	std::optional<Value> document() {
		std::optional<Value> v = value(0);
		if (!v || pos_ != s_.size()) {
			return std::nullopt;
		}
		return v;
	}

private:
	static constexpr int MAX_DEPTH = 32;

	bool eat(char c) {
		if (pos_ < s_.size() && s_[pos_] == c) {
			++pos_;
			return true;
		}
		return false;
	}
	bool word(std::string_view w) {
		if (s_.substr(pos_, w.size()) == w) {
			pos_ += w.size();
			return true;
		}
		return false;
	}

	std::optional<Value> value(int depth) {
		if (depth > MAX_DEPTH || pos_ >= s_.size()) {
			return std::nullopt;
		}
		Value v;
		const char c = s_[pos_];
		if (c == '{') {
			v.kind = Value::object;
			++pos_;
			if (eat('}')) {
				return v;
			}
			do {
				std::optional<std::string> key = string();
				if (!key || !eat(':')) {
					return std::nullopt;
				}
				std::optional<Value> item = value(depth + 1);
				if (!item) {
					return std::nullopt;
				}
				v.keys.push_back(std::move(*key));
				v.values.push_back(std::move(*item));
			} while (eat(','));
			return eat('}') ? std::optional<Value>(std::move(v)) : std::nullopt;
		}
		if (c == '[') {
			v.kind = Value::array;
			++pos_;
			if (eat(']')) {
				return v;
			}
			do {
				std::optional<Value> item = value(depth + 1);
				if (!item) {
					return std::nullopt;
				}
				v.items.push_back(std::move(*item));
			} while (eat(','));
			return eat(']') ? std::optional<Value>(std::move(v)) : std::nullopt;
		}
		if (c == '"') {
			std::optional<std::string> text = string();
			if (!text) {
				return std::nullopt;
			}
			v.kind = Value::string;
			v.text = std::move(*text);
			return v;
		}
		if (word("true")) {
			v.kind = Value::boolean;
			v.flag = true;
			return v;
		}
		if (word("false")) {
			v.kind = Value::boolean;
			return v;
		}
		if (word("null")) {
			return v;
		}
		return number();
	}

	static bool digit(char c) { return c >= '0' && c <= '9'; }

	std::optional<Value> number() {
		const size_t start = pos_;
		eat('-');
		if (eat('0')) {
		} else if (pos_ < s_.size() && digit(s_[pos_]) && s_[pos_] != '0') {
			while (pos_ < s_.size() && digit(s_[pos_])) {
				++pos_;
			}
		} else {
			return std::nullopt;
		}
		if (eat('.') && !digits()) {
			return std::nullopt;
		}
		if (eat('e') || eat('E')) {
			if (!eat('+')) {
				eat('-');
			}
			if (!digits()) {
				return std::nullopt;
			}
		}
		Value v;
		v.kind = Value::number;
		v.text = std::string(s_.substr(start, pos_ - start));
		return v;
	}
	bool digits() {
		const size_t start = pos_;
		while (pos_ < s_.size() && digit(s_[pos_])) {
			++pos_;
		}
		return pos_ > start;
	}

	static void append_utf8(std::string &out, uint32_t cp) {
		if (cp < 0x80) {
			out += char(cp);
		} else if (cp < 0x800) {
			out += char(0xC0 | (cp >> 6));
			out += char(0x80 | (cp & 0x3F));
		} else if (cp < 0x10000) {
			out += char(0xE0 | (cp >> 12));
			out += char(0x80 | ((cp >> 6) & 0x3F));
			out += char(0x80 | (cp & 0x3F));
		} else {
			out += char(0xF0 | (cp >> 18));
			out += char(0x80 | ((cp >> 12) & 0x3F));
			out += char(0x80 | ((cp >> 6) & 0x3F));
			out += char(0x80 | (cp & 0x3F));
		}
	}
	std::optional<uint32_t> hex4() {
		if (pos_ + 4 > s_.size()) {
			return std::nullopt;
		}
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i) {
			const char c = s_[pos_++];
			v <<= 4;
			if (digit(c)) {
				v |= uint32_t(c - '0');
			} else if (c >= 'a' && c <= 'f') {
				v |= uint32_t(c - 'a' + 10);
			} else if (c >= 'A' && c <= 'F') {
				v |= uint32_t(c - 'A' + 10);
			} else {
				return std::nullopt;
			}
		}
		return v;
	}
	// One well-formed UTF-8 sequence copied to `out`.
	bool utf8(std::string &out) {
		const auto b0 = static_cast<unsigned char>(s_[pos_]);
		const size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
		if (len == 0 || pos_ + len > s_.size()) {
			return false;
		}
		uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
		for (size_t i = 1; i < len; ++i) {
			const auto b = static_cast<unsigned char>(s_[pos_ + i]);
			if ((b & 0xC0) != 0x80) {
				return false;
			}
			cp = (cp << 6) | (b & 0x3Fu);
		}
		const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
		if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
			return false;
		}
		out.append(s_.substr(pos_, len));
		pos_ += len;
		return true;
	}

	std::optional<std::string> string() {
		if (!eat('"')) {
			return std::nullopt;
		}
		std::string out;
		while (pos_ < s_.size()) {
			const char c = s_[pos_];
			if (c == '"') {
				++pos_;
				return out;
			}
			if (static_cast<unsigned char>(c) < 0x20) {
				return std::nullopt;
			}
			if (c != '\\') {
				if (!utf8(out)) {
					return std::nullopt;
				}
				continue;
			}
			++pos_;
			if (pos_ >= s_.size()) {
				return std::nullopt;
			}
			const char e = s_[pos_++];
			switch (e) {
				case '"':
				case '\\':
				case '/':
					out += e;
					break;
				case 'b':
					out += '\b';
					break;
				case 'f':
					out += '\f';
					break;
				case 'n':
					out += '\n';
					break;
				case 'r':
					out += '\r';
					break;
				case 't':
					out += '\t';
					break;
				case 'u': {
					std::optional<uint32_t> cp = hex4();
					if (!cp) {
						return std::nullopt;
					}
					if (*cp >= 0xD800 && *cp <= 0xDBFF) {
						if (!word("\\u")) {
							return std::nullopt;
						}
						std::optional<uint32_t> low = hex4();
						if (!low || *low < 0xDC00 || *low > 0xDFFF) {
							return std::nullopt;
						}
						*cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
					} else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
						return std::nullopt;
					}
					append_utf8(out, *cp);
					break;
				}
				default:
					return std::nullopt;
			}
		}
		return std::nullopt;
	}

	std::string_view s_;
	size_t pos_ = 0;
};

inline std::optional<Value> parse(std::string_view text) {
	return Reader(text).document();
}

} // namespace sorvic_test::json
