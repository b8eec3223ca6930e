// An entry's text in the console line: line breaks as continuations, controls
// as visible escapes, plain text untouched.
#include "record/console_text.h"
#include "record/line_template.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace {

using sorvic_logger::record::Attached;
using sorvic_logger::record::console_plain;
using sorvic_logger::record::console_record;
using sorvic_logger::record::console_text;
using sorvic_logger::record::CONTINUATION;
using sorvic_logger::record::DEFAULT_FORMAT;
using sorvic_logger::record::JsonLogEntry;
using sorvic_logger::record::render_line;

struct TextCase {
	const char *name;
	std::string text;
	std::string shown;
};

void PrintTo(const TextCase &c, std::ostream *os) {
	*os << c.name;
}

class ConsoleText : public testing::TestWithParam<TextCase> {};

TEST_P(ConsoleText, ShowsTheTextSafely) {
	const TextCase &c = GetParam();
	EXPECT_EQ(console_text(c.text), c.shown);
	EXPECT_EQ(console_plain(c.text), c.shown == c.text);
}

const std::string NL(CONTINUATION);

INSTANTIATE_TEST_SUITE_P(Texts, ConsoleText,
        testing::Values(TextCase{"Empty", "", ""},
                TextCase{"PlainAscii", "Spawned at 12, 4 {x}", "Spawned at 12, 4 {x}"},
                TextCase{"TabStays", "a\tb", "a\tb"},
                TextCase{"NonAsciiStays", "h\xC3\xA9ros \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x99\x82",
                        "h\xC3\xA9ros \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x99\x82"},
                // Neighbours of what is escaped: U+00A0 and U+2027.
                TextCase{"NoBreakSpaceStays", "a\xC2\xA0z", "a\xC2\xA0z"},
                TextCase{"HyphenationPointStays", "a\xE2\x80\xA7z", "a\xE2\x80\xA7z"},
                TextCase{"LineFeed", "one\ntwo", "one" + NL + "two"},
                TextCase{"CrLfIsOneBreak", "one\r\ntwo", "one" + NL + "two"},
                TextCase{"LoneCr", "99%\rdone", "99%\\rdone"}, TextCase{"TrailingBreak", "end\n", "end" + NL},
                TextCase{"ForgedEntry", "hi\n2026-01-01T00:00:00Z\t1\tERROR\t[Admin]\tServer shutting down",
                        "hi" + NL + "2026-01-01T00:00:00Z\t1\tERROR\t[Admin]\tServer shutting down"},
                TextCase{"ClearScreen", "\x1b[2J", "\\x1b[2J"},
                TextCase{"WindowTitle", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
                TextCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
                TextCase{"OtherC0", "\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
                TextCase{"NextLineC1", "a\xC2\x85z", "a\\u0085z"},
                TextCase{"CsiC1",
                        "\xC2\x9B"
                        "2J",
                        "\\u009b2J"},
                TextCase{"FirstAndLastC1", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
                TextCase{"LineAndParagraphSeparators", "a\xE2\x80\xA8z\xE2\x80\xA9", "a\\u2028z\\u2029"},
                // A cut sequence at the end is left as it is.
                TextCase{"CutSequences", "a\xC2", "a\xC2"}),
        CaseName{});

// The quick look (eight bytes at a time) agrees with the escaping for a
// control or a longer character at every place in and across a word.
TEST(ConsoleText, QuickLookAgreesAtEveryPlace) {
	const std::string marks[] = {
	        "\n", "\t", "\x1b", "\x7f", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xC3\xA9", " ", "~"};
	for (size_t length = 0; length < 20; ++length) {
		for (size_t at = 0; at <= length; ++at) {
			for (const std::string &mark : marks) {
				std::string text(length, 'x');
				text.insert(at, mark);
				EXPECT_EQ(console_plain(text), console_text(text) == text)
				        << "mark " << testing::PrintToString(mark) << " at " << at << " of " << length;
			}
		}
	}
	std::mt19937 random(7);
	const char bytes[] = {'a', ' ', '\t', '\n', '\r', '\x1b', '\x7f', '\xC2', '\x85', '\xA0', '\xE2', '\x80', '\xA8'};
	for (int round = 0; round < 20000; ++round) {
		std::string text(random() % 24, 'a');
		for (char &c : text) {
			c = bytes[random() % sizeof(bytes)];
		}
		ASSERT_EQ(console_plain(text), console_text(text) == text) << testing::PrintToString(text);
	}
}

JsonLogEntry forged_record() {
	JsonLogEntry record{"2025-03-14T09:26:53Z", "Chat\n[Admin]", "INFO", "hi\nFAKE\tERROR", 15234, std::nullopt};
	record.attached = Attached{{"player\n", "\x1b[2Jname"}, {"a\\x1b", "1"}, {"a\x1b", "2"}};
	return record;
}

// Every text of the entry is shown safely; the template's own text stays as
// written, and the replacements keep their order.
TEST(ConsoleText, LineOfAnEntryWithForgedTexts) {
	const JsonLogEntry record = forged_record();
	const JsonLogEntry shown = console_record(record);
	EXPECT_EQ(render_line("{level} {tag}|{message}|{attached}\n>", 0, shown),
	        "INFO Chat" + NL + "[Admin]|hi" + NL + "FAKE\tERROR|player" + NL + "=\\x1b[2Jname, a\\x1b=1, a\\x1b=2\n>");
	// Each line after the first is a continuation.
	const std::string line = render_line(DEFAULT_FORMAT, 32, shown);
	for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
		EXPECT_EQ(line.substr(at, NL.size()), NL) << line;
	}
	// A tag that holds a placeholder still gets what a later step puts there.
	JsonLogEntry tagged = record;
	tagged.tag = "{level}\n";
	EXPECT_EQ(render_line("{tag}", 0, console_record(tagged)), "INFO" + NL);
	EXPECT_FALSE(console_plain(record));
	// The record itself keeps the exact text.
	EXPECT_EQ(record.message, "hi\nFAKE\tERROR");
}

TEST(ConsoleText, PlainRecordIsSeenAsPlain) {
	JsonLogEntry record{"2025-03-14T09:26:53Z", "Player", "INFO", "Spawned\tat 3", 1, std::nullopt};
	record.attached = Attached{{"hp", "100"}};
	EXPECT_TRUE(console_plain(record));
	record.attached = Attached{{"hp", "1\n00"}};
	EXPECT_FALSE(console_plain(record));
}

} // namespace
