// Looks at text eight bytes at a time, read as one word: the record's writers
// scan every text they copy, and most texts are short and plain. Each test
// finds whether some byte is below a bound (or zero after an exclusive or) by
// the borrow it makes; a borrow only ever comes from such a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sorvic_logger::record::words {

inline constexpr size_t WORD = sizeof(uint64_t);
inline constexpr uint64_t EACH_BYTE = 0x0101010101010101;
inline constexpr uint64_t HIGH_BITS = EACH_BYTE * 0x80;

constexpr uint64_t has_byte_below(uint64_t word, uint8_t bound) {
	return (word - EACH_BYTE * bound) & ~word;
}

constexpr uint64_t has_byte(uint64_t word, char c) {
	return has_byte_below(word ^ (EACH_BYTE * uint8_t(c)), 1);
}

// The word at `at` of `text`; the bytes past its end are `fill`.
inline uint64_t word_at(std::string_view text, size_t at, char fill) {
	uint64_t word = 0;
	if (text.size() - at >= WORD) {
		std::memcpy(&word, text.data() + at, WORD);
		return word;
	}
	unsigned char bytes[WORD];
	std::memset(bytes, fill, WORD);
	for (size_t i = 0; at + i < text.size(); ++i) {
		bytes[i] = static_cast<unsigned char>(text[at + i]);
	}
	std::memcpy(&word, bytes, WORD);
	return word;
}

// Whether none of `text`'s bytes is one of `marks`; the tail is filled with
// the first byte that is none of them.
template <char... Marks>
bool free_of(std::string_view text) {
	constexpr char FILL = ((Marks != ' ') && ...) ? ' ' : '0';
	for (size_t at = 0; at < text.size(); at += WORD) {
		const uint64_t word = word_at(text, at, FILL);
		if (((has_byte(word, Marks) | ...) & HIGH_BITS) != 0) {
			return false;
		}
	}
	return true;
}

// Whether every byte of `text` is ASCII.
inline bool ascii(std::string_view text) {
	for (size_t at = 0; at < text.size(); at += WORD) {
		if ((word_at(text, at, ' ') & HIGH_BITS) != 0) {
			return false;
		}
	}
	return true;
}

} // namespace sorvic_logger::record::words
