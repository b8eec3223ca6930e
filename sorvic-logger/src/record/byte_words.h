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

// A word made of `text`'s bytes only, for a text shorter than a word (not
// empty): read in two overlapping halves, or from its first, middle and last
// byte, so that a test of "some byte is" sees every byte and nothing else.
inline uint64_t short_word(const char *text, size_t size) {
	if (size >= WORD / 2) {
		uint32_t first = 0;
		uint32_t last = 0;
		std::memcpy(&first, text, sizeof(first));
		std::memcpy(&last, text + size - sizeof(last), sizeof(last));
		return uint64_t(first) | uint64_t(last) << 32;
	}
	const uint64_t three = uint64_t(static_cast<unsigned char>(text[0])) |
	                       uint64_t(static_cast<unsigned char>(text[size / 2])) << 8 |
	                       uint64_t(static_cast<unsigned char>(text[size - 1])) << 16;
	return three | three << 24 | (three & 0xFFFF) << 48;
}

// Whether `test` holds for some word of `text`: its words in order, the last
// one read to end at the text's end (overlapping the one before), and a short
// text as short_word reads it. For tests of whether some byte is something.
template <typename Test>
bool some_word(std::string_view text, Test &&test) {
	const char *const data = text.data();
	const size_t size = text.size();
	if (size < WORD) {
		return size > 0 && test(short_word(data, size));
	}
	uint64_t word = 0;
	for (size_t at = 0; at + WORD < size; at += WORD) {
		std::memcpy(&word, data + at, WORD);
		if (test(word)) {
			return true;
		}
	}
	std::memcpy(&word, data + size - WORD, WORD);
	return test(word);
}

// `N` bytes from each end of `size` (N <= size <= 2 N), which together cover them.
template <size_t N>
void copy_ends(char *p, const char *text, size_t size) {
	unsigned char first[N];
	unsigned char last[N];
	std::memcpy(first, text, N);
	std::memcpy(last, text + size - N, N);
	std::memcpy(p, first, N);
	std::memcpy(p + size - N, last, N);
}

// Copies `size` bytes as a few loads and stores when they are short: the
// texts of a line are mostly a few bytes, and a call per copy costs more than them.
inline char *copy(char *p, const char *text, size_t size) {
	if (size > 4 * WORD) {
		std::memcpy(p, text, size);
	} else if (size > 2 * WORD) {
		copy_ends<2 * WORD>(p, text, size);
	} else if (size >= WORD) {
		copy_ends<WORD>(p, text, size);
	} else if (size >= WORD / 2) {
		copy_ends<WORD / 2>(p, text, size);
	} else if (size > 0) {
		p[0] = text[0];
		p[size / 2] = text[size / 2];
		p[size - 1] = text[size - 1];
	}
	return p + size;
}

inline char *copy(char *p, std::string_view text) {
	return copy(p, text.data(), text.size());
}

// Whether none of `text`'s bytes is one of `marks`.
template <char... Marks>
bool free_of(std::string_view text) {
	return !some_word(text, [](uint64_t word) { return ((has_byte(word, Marks) | ...) & HIGH_BITS) != 0; });
}

// Whether every byte of `text` is ASCII.
inline bool ascii(std::string_view text) {
	return !some_word(text, [](uint64_t word) { return (word & HIGH_BITS) != 0; });
}

} // namespace sorvic_logger::record::words
