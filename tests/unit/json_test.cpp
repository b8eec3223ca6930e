// The JSON record: string escaping, member order and the line form.
#include "record/entry.h"

#include "case_name.h"

#include "../host/json_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sorvic_logger::record::Attached;
using sorvic_logger::record::json_line_room;
using sorvic_logger::record::JSON_STACK_ROOM;
using sorvic_logger::record::JsonLogEntry;
using sorvic_logger::record::plain_texts;
using sorvic_logger::record::RecordView;
using sorvic_logger::record::Source;
using sorvic_logger::record::to_json_line;
using sorvic_logger::record::with_json_line;
using sorvic_logger::record::write_json;
using sorvic_logger::record::write_json_string;
using namespace std::string_literals;

// Starts from an empty buffer, so the result is just the one literal with its quotes.
std::string json_string(std::string_view text) {
	std::string out;
	write_json_string(text, out);
	return out;
}

// The bare object: unlike to_json_line, write_json puts no line break after it.
std::string json(const JsonLogEntry &record) {
	std::string out;
	write_json(record, out);
	return out;
}

struct EscapeCase {
	const char *name;
	std::string input;
	std::string expected; // without the surrounding quotes
};

// Names the case in a failure instead of dumping its control bytes and broken UTF-8.
void PrintTo(const EscapeCase &c, std::ostream *os) {
	*os << c.name;
}

class JsonStringEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, WritesTheExpectedText) {
	EXPECT_EQ(json_string(GetParam().input), "\"" + GetParam().expected + "\"");
}

// The NUL case needs the s suffix: made from a plain literal, the string would end at the NUL and
// be empty. Slash and DEL stay as they are because JSON demands escapes just for the quote, the
// backslash and bytes below 0x20.
INSTANTIATE_TEST_SUITE_P(Escapes, JsonStringEscape,
        testing::Values(EscapeCase{"Empty", "", ""}, EscapeCase{"Plain", "Connected", "Connected"},
                EscapeCase{"Quote", "\"", "\\\""}, EscapeCase{"Backslash", "\\", "\\\\"},
                EscapeCase{"Backspace", "\b", "\\b"}, EscapeCase{"Tab", "\t", "\\t"},
                EscapeCase{"LineFeed", "\n", "\\n"}, EscapeCase{"FormFeed", "\f", "\\f"},
                EscapeCase{"CarriageReturn", "\r", "\\r"}, EscapeCase{"Nul", "\0"s, "\\u0000"},
                EscapeCase{"U0001", "\x01", "\\u0001"},
                // Lower-case hex digits, and the two digits of the high nibble.
                EscapeCase{"VerticalTab", "\x0B", "\\u000b"}, EscapeCase{"Escape", "\x1B", "\\u001b"},
                EscapeCase{"U001F", "\x1F", "\\u001f"}, EscapeCase{"Space", " ", " "}, EscapeCase{"Slash", "/", "/"},
                EscapeCase{"Delete", "\x7F", "\x7F"},
                EscapeCase{"Accented", "Caf\xC3\xA9 na\xC3\xAFve", "Caf\xC3\xA9 na\xC3\xAFve"},
                EscapeCase{"Cjk", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
                EscapeCase{"Emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                // Escapes between plain runs keep the runs intact and in place.
                EscapeCase{"Mixed", "line 1\nsaid \"hi\"\tC:\\x\x02!", "line 1\\nsaid \\\"hi\\\"\\tC:\\\\x\\u0002!"},
                EscapeCase{"AdjacentEscapes", "\n\n\"\"", "\\n\\n\\\"\\\""}),
        CaseName());

// Plain text goes a word (eight bytes) at a time: any byte that needs care,
// and any UTF-8 sequence, is written the same wherever it falls among plain
// bytes, across a word's edge too, as it is on its own.
TEST(JsonStringEscape, EveryByteIsWrittenAloneOrAmongPlainText) {
	std::vector<std::string> texts;
	// From 0x80 up, a byte on its own is ill-formed UTF-8, so this half of the loop exercises
	// replacement rather than escaping.
	for (int b = 0; b < 256; ++b) {
		texts.emplace_back(1, char(b));
	}
	// Whole sequences of two, three and four bytes, then one cut short, an encoded surrogate and
	// three escapes in a row.
	for (const char *sequence :
	        {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xE2\x82", "\xED\xA0\x80", "\n\"\\"}) {
		texts.emplace_back(sequence);
	}
	const std::string plain = "abcdefghijklmnopqrstuvwxyz";
	for (const std::string &text : texts) {
		// The writer's own output for the text alone, less its quotes, is the yardstick here; the
		// case tables fix what that output must be. This works because the letters around it are
		// ASCII and cannot complete a cut sequence.
		const std::string alone = json_string(text);
		const std::string inner = alone.substr(1, alone.size() - 2);
		// Offsets 0 to 16 move the text through every position of two words. The tails end the
		// string at once, within a word, or beyond one. The longest use takes 16 + 9 = 25 of the
		// 26 letters, so no tail is cut short.
		for (size_t before = 0; before <= 16; ++before) {
			for (const size_t after : {size_t(0), size_t(3), size_t(9)}) {
				const std::string head = plain.substr(0, before);
				const std::string tail = plain.substr(before, after);
				EXPECT_EQ(json_string(head + text + tail), "\"" + head + inner + tail + "\"")
				        << "byte " << int(static_cast<unsigned char>(text[0])) << " after " << before;
			}
		}
	}
}

// The writer must not clear the buffer: a whole record is built by appending one piece after
// another.
TEST(JsonStringEscape, AppendsToWhatTheBufferHolds) {
	std::string out = "x:";
	write_json_string("a\nb", out);
	EXPECT_EQ(out, "x:\"a\\nb\"");
}

// The common starting record. Tests change one or two members of their own copy, so the rest of
// the expected line stays the same.
JsonLogEntry network_entry() {
	return JsonLogEntry{"2025-03-14T09:26:53Z", "Network", "INFO", "Connected", 15234, Attached{{"port", "8080"}}};
}

TEST(JsonRecord, WorkedExampleLine) {
	EXPECT_EQ(to_json_line(network_entry()), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":"
	                                         "\"INFO\",\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{"
	                                         "\"port\":\"8080\"}}\n");
}

// An absent list and an empty one give the same line, so a reader never meets an empty "attached"
// object.
TEST(JsonRecord, NoAttachedMemberWithoutPairs) {
	JsonLogEntry absent = network_entry();
	absent.attached.reset();
	JsonLogEntry empty = network_entry();
	empty.attached = Attached{};
	const std::string expected = "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                             "\"message\":\"Connected\",\"ticks_msec\":15234}";
	EXPECT_EQ(json(absent), expected);
	EXPECT_EQ(json(empty), expected);
}

// Unlike the attached pairs, an empty tag or message keeps its member, so readers can count on
// finding both.
TEST(JsonRecord, EmptyTagAndMessageAreEmptyStrings) {
	const JsonLogEntry record{"2025-03-14T09:26:53Z", "", "ERROR", "", 1, std::nullopt};
	EXPECT_EQ(json(record), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"\",\"level\":\"ERROR\",\"message\":\"\","
	                        "\"ticks_msec\":1}");
}

// The greatest value has 20 digits and would turn negative if it passed through a signed type. It
// also sets the width that the line's room must allow for.
TEST(JsonRecord, TicksAsPlainDecimal) {
	const struct {
		uint64_t ticks;
		const char *digits;
	} cases[] = {{0, "0"}, {10, "10"}, {std::numeric_limits<uint64_t>::max(), "18446744073709551615"}};
	for (const auto &c : cases) {
		JsonLogEntry record = network_entry();
		record.attached.reset();
		record.ticks_msec = c.ticks;
		EXPECT_EQ(json(record), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
		                        "\"message\":\"Connected\",\"ticks_msec\":"s +
		                                c.digits + "}")
		        << c.ticks;
	}
}

// Keys go through the same escaping as values: the tab in "k\t" would otherwise stand raw inside a
// JSON string.
TEST(JsonRecord, EscapesEveryMemberAndPair) {
	const JsonLogEntry record{"t\"", "T\\ag", "INFO", "a\nb", 7, Attached{{"k\t", "v\x01"}}};
	EXPECT_EQ(json(record), "{\"timestamp\":\"t\\\"\",\"tag\":\"T\\\\ag\",\"level\":\"INFO\",\"message\":\"a\\nb\","
	                        "\"ticks_msec\":7,\"attached\":{\"k\\t\":\"v\\u0001\"}}");
}

// "name" stays ahead of "hp", which a sorted container would turn round.
TEST(JsonRecord, TwoPairsInAttachOrder) {
	JsonLogEntry record = network_entry();
	record.attached = Attached{{"name", "Orc"}, {"hp", "100"}};
	const std::string head = "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                         "\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{";
	const std::string line = json(record);
	EXPECT_EQ(line, head + "\"name\":\"Orc\",\"hp\":\"100\"}}");
}

// The line is a JSON number, whereas attached values are strings even when they look numeric.
// Without pairs, source follows ticks_msec directly, which checks the comma between them.
TEST(JsonRecord, SourceLastWithItsFileLineAndFunction) {
	JsonLogEntry record = network_entry();
	record.source = Source{"res://a \"b\".gd", 12, "_ready\n"};
	EXPECT_EQ(json(record), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                        "\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{\"port\":\"8080\"},"
	                        "\"source\":{\"file\":\"res://a \\\"b\\\".gd\",\"line\":12,\"function\":\"_ready\\n\"}}");
	record.attached.reset();
	EXPECT_EQ(json(record), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                        "\"message\":\"Connected\",\"ticks_msec\":15234,"
	                        "\"source\":{\"file\":\"res://a \\\"b\\\".gd\",\"line\":12,\"function\":\"_ready\\n\"}}");
}

// Every member at its worst case (each byte a \u00XX escape, every number 20
// digits) takes exactly the room reserved for the line, on either side of the
// stack room: the room and the writer count the same members.
TEST(JsonRecord, EveryMemberAtItsWorstCaseFillsItsRoom) {
	const uint64_t most = std::numeric_limits<uint64_t>::max();
	// At the last n a single text takes more than JSON_STACK_ROOM, since 6 * (JSON_STACK_ROOM / 6
	// + 2) exceeds it even after the division rounds down. The lines therefore start small and end
	// well past the stack room.
	for (size_t n = 0; n <= JSON_STACK_ROOM / 6 + 2; ++n) {
		const std::string worst(n, '\x01');
		// The added "\x02" keeps the two keys different, even at n = 0. Ten texts of n bytes are
		// written at six bytes per byte, plus six for the addition: at n = 1 that is 66 bytes of
		// text before names, numbers and punctuation.
		JsonLogEntry record{worst, worst, worst, worst, most, Attached{{worst, worst}, {worst + "\x02", worst}}};
		record.source = Source{worst, most, worst};
		record.context = true;
		const std::string line = to_json_line(record);
		// Equality catches a mismatch either way: a member written but not counted would outgrow
		// the room, and one counted but not written would leave some over.
		ASSERT_EQ(line.size(), json_line_room(record)) << n;
		// The text handed to the callback includes the line break, as to_json_line's does. A
		// failed ASSERT_EQ leaves just the lambda, so the loop goes on.
		with_json_line(record, [&](std::string_view text) { ASSERT_EQ(text, line) << n; });
	}
}

// A log reader may split at line breaks because the one raw '\n' is the terminator; those in the
// fields come out as a backslash and a letter.
TEST(JsonRecord, LineIsOneLineEvenWithLineBreaksInEveryField) {
	const JsonLogEntry record{"\n", "\r\n", "\n", "first\nsecond\r", 3, Attached{{"\n", "\r"}}};
	const std::string line = to_json_line(record);
	ASSERT_FALSE(line.empty());
	EXPECT_EQ(line.find('\n'), line.size() - 1);
	EXPECT_EQ(line.find('\r'), std::string::npos);
	EXPECT_EQ(line, json(record) + "\n");
}

// Each ill-formed sequence, as Unicode's maximal subparts count them, becomes one U+FFFD.
#define FFFD "\xEF\xBF\xBD"

// E2 82 could begin a valid character, so the pair gives one replacement. E0 must be followed by
// A0 to BF, so in E0 80 AF no two bytes belong together and there are three. The byte that breaks
// a sequence is then handled by itself, as the '\n' after C3 shows. The First and Last cases hold
// the limits of each length, which must pass unchanged.
INSTANTIATE_TEST_SUITE_P(IllFormedUtf8, JsonStringEscape,
        testing::Values(EscapeCase{"LoneContinuation", "a\x80z", "a" FFFD "z"},
                EscapeCase{"OverlongTwoBytes", "\xC0\xAF", FFFD FFFD},
                EscapeCase{"OverlongThreeBytes", "\xE0\x80\xAF", FFFD FFFD FFFD},
                EscapeCase{"TruncatedAtEnd", "ok\xE2\x82", "ok" FFFD},
                EscapeCase{"TruncatedBeforeAscii", "\xF0\x9F\x98!", FFFD "!"},
                EscapeCase{"TruncatedBeforeEscape", "\xC3\n", FFFD "\\n"},
                EscapeCase{"EncodedSurrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
                EscapeCase{"AboveU10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                EscapeCase{"NeverALead", "\xF5\xFF\xFE", FFFD FFFD FFFD},
                EscapeCase{"LastOfEachLength", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                        "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
                EscapeCase{"FirstOfEachLength", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
                        "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"},
                EscapeCase{"BetweenGoodSequences", "\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" FFFD "\xC3\xA9"}),
        CaseName());

#undef FFFD

// Whatever bytes the fields hold, the line is JSON that a strict reader with
// UTF-8 validation accepts, and ASCII text comes back as it went in.
TEST(JsonRecord, AnyBytesMakeAValidLine) {
	// The fixed seed makes a failing round come back when the same build runs again.
	std::mt19937 random(20251221);
	// Drawn as int because the standard does not allow a character type for this distribution.
	std::uniform_int_distribution<int> byte(0, 255);
	std::uniform_int_distribution<size_t> length(0, 24);
	const auto text = [&] {
		std::string t(length(random), '\0');
		for (char &c : t) {
			c = char(byte(random));
		}
		return t;
	};
	for (int round = 0; round < 2000; ++round) {
		const JsonLogEntry record{text(), text(), "INFO", text(), uint64_t(round), Attached{{text(), text()}}};
		const std::string line = to_json_line(record);
		std::string error;
		// The parser gets the object without its closing line break.
		const auto doc = sorvic_test::json::parse(std::string_view(line).substr(0, line.size() - 1), &error);
		ASSERT_TRUE(doc.has_value()) << error << ": " << line;
		EXPECT_EQ(doc->member("ticks_msec")->text, std::to_string(round));
		EXPECT_EQ(doc->member("level")->text, "INFO");
	}
	// The random texts are not compared, since ill-formed bytes become U+FFFD and cannot come
	// back. This record is all ASCII, so its escapes must decode to exactly what went in.
	const JsonLogEntry ascii{"t", "tag\x01\"", "INFO", "line\nend\\", 0, std::nullopt};
	const std::string line = to_json_line(ascii);
	const auto doc = sorvic_test::json::parse(std::string_view(line).substr(0, line.size() - 1));
	ASSERT_TRUE(doc.has_value());
	EXPECT_EQ(doc->member("tag")->text, ascii.tag);
	EXPECT_EQ(doc->member("message")->text, ascii.message);
}

// When the mark is unset the member is left out altogether, not written as false. The search for
// "context" can prove this because none of the record's texts contains the word.
TEST(JsonRecord, TheContextMarkComesLastAndOnlyWhenSet) {
	JsonLogEntry marked = network_entry();
	marked.source = sorvic_logger::record::Source{"res://a.gd", 3, "_ready"};
	marked.context = true;
	EXPECT_EQ(json(marked), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                        "\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{\"port\":\"8080\"},"
	                        "\"source\":{\"file\":\"res://a.gd\",\"line\":3,\"function\":\"_ready\"},\"context\":true}");
	marked.context = false;
	EXPECT_EQ(json(marked).find("context"), std::string::npos);
}

// A record marked plain is copied without the escaping scan: whatever
// plain_texts lets through must come out as the careful writer writes it,
// and nothing that the JSON line or the console line changes may pass.
TEST(JsonRecord, PlainTextsAreThoseWrittenAsTheyAre) {
	EXPECT_TRUE(plain_texts("Player", "Spawned at checkpoint 3 [ok]", nullptr));
	for (int b = 0; b < 256; ++b) {
		const char byte = char(b);
		// The JSON writer leaves 0x7F alone, but the console escapes it. '{' changes in neither,
		// yet could open a placeholder in the line template. Bytes from 0x80 up need the UTF-8
		// check.
		const bool changed_somewhere = b < 0x20 || b >= 0x7F || byte == '"' || byte == '\\' || byte == '{';
		// Lengths below, at and above a word of eight, with the byte first, in the middle and
		// last, reach both the whole-word step and the tail.
		for (const size_t size : {1, 3, 7, 8, 13}) {
			for (const size_t at : {size_t(0), size / 2, size - 1}) {
				std::string text(size, 'a');
				text[at] = byte;
				const Attached pairs{{"k", text}};
				const bool plain = plain_texts(text, "m", nullptr);
				// The answer must not depend on whether the text is the tag, the message or an
				// attached value.
				ASSERT_EQ(plain, plain_texts("t", text, nullptr)) << b;
				ASSERT_EQ(plain, plain_texts("t", "m", &pairs)) << b;
				if (changed_somewhere) {
					ASSERT_FALSE(plain) << "byte " << b << " at " << at << " of " << size;
					continue;
				}
				const JsonLogEntry entry{"2025-03-14T09:26:53Z", text, "INFO", text, 7, pairs};
				RecordView view(entry);
				// The mark is set just as plain_texts answered. A "not plain" for a harmless byte
				// would pass here too, as it merely keeps the scan; a wrong "plain" would make the
				// two lines differ.
				view.plain = plain;
				ASSERT_EQ(to_json_line(view), to_json_line(entry)) << "byte " << b;
			}
		}
	}
}

// The second record is shorter and has no pairs, so anything left over from the first would show.
// Both lines bring their own line break, and what the buffer held stays in front.
TEST(JsonRecord, LinesAppendToAReusedBuffer) {
	const JsonLogEntry first = network_entry();
	JsonLogEntry second = network_entry();
	second.message = "Lost";
	second.attached.reset();
	std::string batch = "kept\n";
	sorvic_logger::record::append_json_line(batch, first);
	sorvic_logger::record::append_json_line(batch, second);
	EXPECT_EQ(batch, "kept\n" + to_json_line(first) + to_json_line(second));
}

} // namespace
