// The word-at-a-time looks at text: every length around the word's, a mark at
// every place, against the same question asked byte by byte.
#include "record/byte_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

namespace words = sorvic_logger::record::words;

// Five whole words and three bytes over, so the lengths tested run from empty through less than a
// word to exact multiples and multiples with a tail.
constexpr size_t LONGEST = 5 * words::WORD + 3;

TEST(ByteWords, EachMarkIsFoundAtEachPlaceOfEachLength) {
	for (size_t size = 0; size <= LONGEST; ++size) {
		const std::string plain(size, 'a');
		EXPECT_TRUE(words::free_of<'{'>(plain)) << size;
		EXPECT_TRUE(words::ascii(plain)) << size;
		for (size_t at = 0; at < size; ++at) {
			// '\x80' and '\xFF' are the lowest and highest bytes outside ASCII.
			for (const char mark : {'{', '[', ']', '\x80', '\xFF'}) {
				std::string text = plain;
				text[at] = mark;
				EXPECT_EQ(words::free_of<'{'>(text), mark != '{') << size << " at " << at;
				// One of the three listed marks is enough for false. The extra parentheses keep
				// the macro from splitting the template's commas.
				EXPECT_EQ((words::free_of<'{', '[', ']'>(text)), (static_cast<unsigned char>(mark) >= 0x80))
				        << size << " at " << at;
				EXPECT_EQ(words::ascii(text), static_cast<unsigned char>(mark) < 0x80) << size << " at " << at;
			}
		}
	}
}

TEST(ByteWords, CopyWritesTheTextAndNothingAroundIt) {
	for (size_t size = 0; size <= LONGEST; ++size) {
		std::string text(size, '\0');
		for (size_t i = 0; i < size; ++i) {
			text[i] = char('A' + i);
		}
		// A '#' on either side shows a write that strays by even one byte.
		std::string out(size + 2, '#');
		char *const end = words::copy(out.data() + 1, text);
		EXPECT_EQ(end, out.data() + 1 + size) << size;
		EXPECT_EQ(out, "#" + text + "#") << size;
	}
}

} // namespace
