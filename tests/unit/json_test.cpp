// The JSON record: string escaping, member order and the line form.
#include "entry.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using sorvic_logger::entry::Attached;
using sorvic_logger::entry::JsonLogEntry;
using sorvic_logger::entry::to_json_line;
using sorvic_logger::entry::write_json;
using sorvic_logger::entry::write_json_string;
using namespace std::string_literals;

std::string json_string(std::string_view text) {
	std::string out;
	write_json_string(text, out);
	return out;
}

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

void PrintTo(const EscapeCase &c, std::ostream *os) {
	*os << c.name;
}

class JsonStringEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, WritesTheExpectedText) {
	EXPECT_EQ(json_string(GetParam().input), "\"" + GetParam().expected + "\"");
}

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

TEST(JsonStringEscape, AppendsToWhatTheBufferHolds) {
	std::string out = "x:";
	write_json_string("a\nb", out);
	EXPECT_EQ(out, "x:\"a\\nb\"");
}

JsonLogEntry network_entry() {
	return JsonLogEntry{"2025-03-14T09:26:53Z", "Network", "INFO", "Connected", 15234, Attached{{"port", "8080"}}};
}

TEST(JsonRecord, WorkedExampleLine) {
	EXPECT_EQ(to_json_line(network_entry()), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":"
	                                         "\"INFO\",\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{"
	                                         "\"port\":\"8080\"}}\n");
}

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

TEST(JsonRecord, EmptyTagAndMessageAreEmptyStrings) {
	const JsonLogEntry record{"2025-03-14T09:26:53Z", "", "ERROR", "", 1, std::nullopt};
	EXPECT_EQ(json(record), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"\",\"level\":\"ERROR\",\"message\":\"\","
	                        "\"ticks_msec\":1}");
}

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

TEST(JsonRecord, EscapesEveryMemberAndPair) {
	const JsonLogEntry record{"t\"", "T\\ag", "INFO", "a\nb", 7, Attached{{"k\t", "v\x01"}}};
	EXPECT_EQ(json(record), "{\"timestamp\":\"t\\\"\",\"tag\":\"T\\\\ag\",\"level\":\"INFO\",\"message\":\"a\\nb\","
	                        "\"ticks_msec\":7,\"attached\":{\"k\\t\":\"v\\u0001\"}}");
}

TEST(JsonRecord, TwoPairsInEitherOrder) {
	JsonLogEntry record = network_entry();
	record.attached = Attached{{"hp", "100"}, {"name", "Orc"}};
	const std::string head = "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\","
	                         "\"message\":\"Connected\",\"ticks_msec\":15234,\"attached\":{";
	const std::string line = json(record);
	EXPECT_TRUE(
	        line == head + "\"hp\":\"100\",\"name\":\"Orc\"}}" || line == head + "\"name\":\"Orc\",\"hp\":\"100\"}}")
	        << line;
}

TEST(JsonRecord, LineIsOneLineEvenWithLineBreaksInEveryField) {
	const JsonLogEntry record{"\n", "\r\n", "\n", "first\nsecond\r", 3, Attached{{"\n", "\r"}}};
	const std::string line = to_json_line(record);
	ASSERT_FALSE(line.empty());
	EXPECT_EQ(line.find('\n'), line.size() - 1);
	EXPECT_EQ(line.find('\r'), std::string::npos);
	EXPECT_EQ(line, json(record) + "\n");
}

} // namespace
