// The console line template and the suppression notice.
#include "record/line_template.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using sorvic_logger::record::Attached;
using sorvic_logger::record::JsonLogEntry;
using sorvic_logger::record::DEFAULT_FORMAT;
using sorvic_logger::record::DEFAULT_TAG_WIDTH;
using sorvic_logger::record::LineTemplate;
using sorvic_logger::record::plain_texts;
using sorvic_logger::record::RecordView;
using sorvic_logger::record::render_line;
using sorvic_logger::record::render_line_step_by_step;
using sorvic_logger::record::render_suppression_notice;
using sorvic_logger::record::SUPPRESSION_NOTICE;
using sorvic_logger::record::TagColumnError;

constexpr char TS[] = "2025-03-14T09:26:53Z";

// Fixes the time, the level INFO and 15234 ticks, which PREFIX and the expected lines below
// repeat, so a change here must be made there too.
JsonLogEntry record(std::string tag = "Player", std::string message = "Spawned", Attached pairs = {}) {
	JsonLogEntry entry{TS, std::move(tag), "INFO", std::move(message), 15234, std::nullopt};
	// Attached is assigned only when there are pairs, so a record without them keeps it unset
	// instead of holding an empty container.
	if (!pairs.empty()) {
		entry.attached = std::move(pairs);
	}
	return entry;
}

std::string spaces(size_t n) {
	return std::string(n, ' ');
}

struct LineCase {
	const char *name;
	std::string format;
	uint64_t tag_width;
	JsonLogEntry entry;
	std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase; a failing case is then printed by its name.
void PrintTo(const LineCase &c, std::ostream *os) {
	*os << c.name;
}

class ConsoleLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConsoleLine, RendersTheExpectedLine) {
	const LineCase &c = GetParam();
	EXPECT_EQ(render_line(c.format, c.tag_width, c.entry), c.expected);
}

const std::string DEFAULT(DEFAULT_FORMAT);
// The columns of the default line that stand before the tag, each closed by its tab; the values
// are those that record() sets.
const std::string PREFIX = std::string(TS) + "\t15234\tINFO\t";

// The width counts the tag without its brackets, so the column is two wider. Width 6 makes a
// column of 8, which [Player] fills exactly; width 10 makes 12, and three characters plus brackets
// take 5 of it, leaving 7 spaces; width 7 makes 9 and leaves one space at each occurrence.
INSTANTIATE_TEST_SUITE_P(Templates, ConsoleLine,
        testing::Values(
                // [Player] is 8 characters, right-aligned in a column of 34.
                LineCase{"DefaultNoPairs", DEFAULT, DEFAULT_TAG_WIDTH, record(),
                        PREFIX + spaces(26) + "[Player]\tSpawned"},
                LineCase{"DefaultOnePair", DEFAULT, DEFAULT_TAG_WIDTH, record("Player", "Spawned", {{"hp", "100"}}),
                        PREFIX + spaces(26) + "[Player]\tSpawned\thp=100"},
                LineCase{"WidthZeroNoPadding", DEFAULT, 0, record(), PREFIX + "[Player]\tSpawned"},
                LineCase{"TagFillsColumnExactly", "[{tag}]", 6, record(), "[Player]"},
                LineCase{"LongerTagNotCut", "[{tag}]", 3, record(), "[Player]"},
                // Three code points but nine bytes: padding counts the former.
                LineCase{"CjkTagPaddedByCodePoints", "[{tag}]", 10, record("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"),
                        spaces(7) + "[\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E]"},
                LineCase{"AccentedTagPaddedByCodePoints", "[{tag}]", 8, record("H\xC3\xA9ros"),
                        spaces(3) + "[H\xC3\xA9ros]"},
                LineCase{"BareTagNotPadded", "{tag}:{message}", DEFAULT_TAG_WIDTH, record(), "Player:Spawned"},
                LineCase{"EveryColumnOccurrence", "[{tag}][{tag}]", 7, record(), " [Player] [Player]"},
                LineCase{"MessageSpaceAttachedKeepsSpace", "{message} {attached}", DEFAULT_TAG_WIDTH, record(),
                        "Spawned "},
                LineCase{"AttachedWithoutTabRemoved", "a{attached}b", 0, record(), "ab"},
                // Only the one tab right before the placeholder goes.
                LineCase{"OnlyAdjacentTabRemoved", "{message}\t\t{attached}|", 0, record(), "Spawned\t|"},
                LineCase{"TagWithLevelPlaceholder", "[{tag}] {tag}", 0, record("A{level}B"), "[AINFOB] AINFOB"},
                // Later steps see what earlier ones inserted; {timestamp} came first.
                LineCase{"MessageWithLaterPlaceholders", "{message}", 0,
                        record("T", "{ticks_msec} {attached} {timestamp}", {{"k", "v"}}), "15234 k=v {timestamp}"},
                LineCase{"MessageTabAttachedWithoutPairs", "{message}", 0, record("T", "x\t{attached}y"), "xy"},
                LineCase{"EmptyMessage", "{level}|{message}|", 0, record("Player", ""), "INFO||"},
                LineCase{"RepeatedPlaceholders", "{level}{level} {ticks_msec}", 0, record(), "INFOINFO 15234"},
                LineCase{"NoPlaceholders", "static {text} {} [tag]", DEFAULT_TAG_WIDTH, record(),
                        "static {text} {} [tag]"},
                LineCase{"EmptyFormat", "", DEFAULT_TAG_WIDTH, record(), ""}),
        CaseName());

TEST(ConsoleLine, TwoPairsJoinedInAttachOrder) {
	// The keys are given against alphabetical order, so a container that sorted them would yield
	// "hp=100, mp=7" and fail.
	const std::string line = render_line("{attached}", 0, record("Player", "Spawned", {{"mp", "7"}, {"hp", "100"}}));
	EXPECT_EQ(line, "mp=7, hp=100");
}

TEST(ConsoleLine, WidestColumnIsPaddedToTheCeiling) {
	// Width 65533 plus the two brackets is a column of 65535, the widest that is accepted.
	const std::string line = render_line("[{tag}]", 65533, record());
	// The length is asserted first, so a wrong one stops the test before two lines of some 64 KB
	// are compared and printed.
	ASSERT_EQ(line.size(), 65535U);
	EXPECT_EQ(line, spaces(65535 - 8) + "[Player]");
}

TEST(ConsoleLine, ColumnWiderThanTheCeilingFailsEveryEntry) {
	// One more than the widest width is refused even for "{message}", which has no tag column: the
	// error depends on the width, not on what the template uses.
	for (const char *format : {"[{tag}]", "{message}"}) {
		EXPECT_THROW(render_line(format, 65534, record()), TagColumnError) << format;
	}
	EXPECT_THROW(render_line(DEFAULT, 100000, record()), TagColumnError);
}

struct NoticeCase {
	const char *name;
	std::string format;
	std::string expected;
};

void PrintTo(const NoticeCase &c, std::ostream *os) {
	*os << c.name;
}

class SuppressionNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(SuppressionNotice, RendersTheExpectedLine) {
	// The message is the fixed notice text followed by the name of the suppressed level. That name
	// is independent of the notice's own level, which the default case expects to be VERBOSE.
	const std::string message = std::string(SUPPRESSION_NOTICE) + "WARNING";
	EXPECT_EQ(render_suppression_notice(GetParam().format, message, 15234, TS), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Templates, SuppressionNotice,
        testing::Values(
                // No tag column and the tab before {attached} stays.
                NoticeCase{"Default", DEFAULT, std::string(TS) + "\t15234\tVERBOSE\t[]\tLog: suppressing: WARNING\t"},
                NoticeCase{"BareTagRemoved", "<{tag}>{message}", "<>Log: suppressing: WARNING"},
                NoticeCase{"NoPlaceholders", "plain", "plain"}),
        CaseName());

// The notice's own order: {level} and {message} first, then ticks and time.
TEST(SuppressionNotice, ReplacementOrder) {
	// The {level} inside the message survives because levels were already replaced when the
	// message went in. Ticks and time come later and are filled in, while {tag} and {attached} are
	// replaced by nothing, which leaves the two closing bars.
	EXPECT_EQ(render_suppression_notice("{message}", "{level}|{ticks_msec}|{timestamp}|{tag}|{attached}", 9, TS),
	        "{level}|9|" + std::string(TS) + "||");
	// Here the inserted time text itself carries {tag} and {attached}; both vanish, so their
	// removal must come after the time is put in.
	EXPECT_EQ(render_suppression_notice("{timestamp}", "m", 0, "{tag}{attached}T"), "T");
}

// The template is split once and rendered in one pass; wherever inserted text
// or stray braces could form a placeholder it goes step by step. Either way
// the line is the one the seven replacements in order make: templates and
// texts built from the pieces that can trip the order.
TEST(ConsoleLine, OnePassMakesTheLineOfTheSteps) {
	// Some pieces are harmless alone and form a placeholder only side by side, as "{ticks_" and
	// "msec}" do. The last one is a single character of two bytes, which tells padding by code
	// points from padding by bytes.
	const std::vector<std::string> pieces = {"{timestamp}", "[{tag}]", "{tag}", "{level}", "{message}", "{ticks_msec}",
	        "{attached}", "\t{attached}", "[", "]", "{", "}", "\t", "x", "{ticks_", "msec}", "{{", "{tag}]", "[{tag}",
	        "\xC3\xA9"};
	// The fixed seed makes a failing round come up again on the next run with the same standard
	// library.
	std::mt19937 random(1221);
	const auto pick = [&](size_t count) {
		std::string text;
		// Both bounds are inclusive, so a text may be empty and has at most count pieces.
		for (size_t n = std::uniform_int_distribution<size_t>(0, count)(random); n > 0; --n) {
			text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
		}
		return text;
	};
	size_t lines_with_pairs = 0;
	size_t plain_records = 0;
	for (int round = 0; round < 20000; ++round) {
		const std::string format = round % 4 == 0 ? DEFAULT : pick(8);
		// Texts with braces go step by step; plain ones, most of them, in one pass.
		const bool plain = round % 3 != 0;
		const auto text = [&] {
			std::string t = pick(3);
			if (plain) {
				// Dropping the opening brace is enough to keep a text from holding a whole
				// placeholder: "{tag}" becomes "tag}". A stray "{" in the template just before it
				// can still complete one, and the comparison covers that too.
				std::erase(t, '{');
			}
			return t;
		};
		Attached pairs;
		if (round % 2 == 0) {
			pairs.insert_or_assign(text(), text());
			++lines_with_pairs;
		}
		JsonLogEntry entry = record(text(), text(), pairs);
		if (round % 5 == 0) {
			entry.timestamp = text();
		}
		// Widths run from 0 to 18 in steps of 3. The remainders by 2, 3, 4, 5 and 7 that shape a
		// round repeat together every 420 rounds, so each mix of them that can occur comes up at
		// least 47 times with fresh texts.
		const uint64_t width = uint64_t(round % 7) * 3;
		// The step-by-step result is the reference for both comparisons below.
		const std::string steps = render_line_step_by_step(format, width, entry);
		ASSERT_EQ(render_line(format, width, entry), steps)
		        << "format: " << format << "\ntag: " << entry.tag << "\nmessage: " << entry.message
		        << "\ntimestamp: " << entry.timestamp;
		// A record its maker marked plain (its own timestamp) takes the quick way to the same line.
		RecordView view(entry);
		// plain_texts is given the tag, message and pairs but not the timestamp, so a drawn
		// timestamp, which may hold braces, has to be ruled out separately.
		view.plain = entry.timestamp == TS && plain_texts(view.tag, view.message, view.attached);
		if (view.plain) {
			++plain_records;
			ASSERT_EQ(render_line(format, width, view), steps)
			        << "format: " << format << "\ntag: " << entry.tag << "\nmessage: " << entry.message;
		}
	}
	EXPECT_GT(lines_with_pairs, 0u);
	// Without this floor the quick-way comparison could pass by hardly ever running, for instance
	// if plain_texts began to refuse nearly everything.
	EXPECT_GT(plain_records, 1000u);
}

TEST(ConsoleLine, TemplateIsReadBackAsSetAndAppendsToTheBuffer) {
	LineTemplate line_template(DEFAULT);
	EXPECT_EQ(line_template.text(), DEFAULT);
	// Assigning a new text must also replace the split form made from DEFAULT; the render below
	// would show a stale one.
	line_template = std::string("<{message}>");
	EXPECT_EQ(static_cast<const std::string &>(line_template), "<{message}>");
	std::string out = "kept:";
	// The buffer already holds text, so a render that cleared or overwrote it would lose "kept:".
	line_template.render(record(), 0, out);
	EXPECT_EQ(out, "kept:<Spawned>");
	// The width limit holds for a direct render as well, with the same first refused value as
	// render_line.
	EXPECT_THROW(line_template.render(record(), 65534, out), TagColumnError);
}

} // namespace
