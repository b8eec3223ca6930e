// What the engine logger recognises in the engine's output: the first line of
// each platform's crash report and the FATAL errors of checks that end the
// process (texts as the engine's sources print them).
#include "pipeline/engine_log.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using sorvic_logger::pipeline::is_crash_report;
using sorvic_logger::pipeline::is_fatal_check;
using sorvic_logger::pipeline::level_of;
using sorvic_logger::record::Level;

struct LineCase {
	const char *name;
	const char *line;
	// The answer expected of is_crash_report.
	bool crash;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// LineCase.
void PrintTo(const LineCase &c, std::ostream *os) {
	*os << c.name;
}

class CrashReport : public testing::TestWithParam<LineCase> {};

TEST_P(CrashReport, FirstLineOfTheReport) {
	EXPECT_EQ(is_crash_report(GetParam().line), GetParam().crash);
}

// The accepted lines differ in their prefix and in whether a signal number follows. The refused
// ones show that other lines of a report do not count, nor do the words "program crashed" within
// ordinary text.
INSTANTIATE_TEST_SUITE_P(Lines, CrashReport,
        testing::Values(LineCase{"Linux", "handle_crash: Program crashed with signal 11\n", true},
                LineCase{"MacOs", "handle_crash: Program crashed with signal 4\n", true},
                LineCase{"WindowsSeh", "CrashHandlerException: Program crashed\n", true},
                LineCase{"WindowsSignal", "CrashHandlerException: Program crashed with signal 11\n", true},
                LineCase{"RuleLine", "\n================================================================\n", false},
                LineCase{"BacktraceLine", "[1] /lib/x86_64-linux-gnu/libc.so.6(+0x3c050) (??:0)\n", false},
                LineCase{"Unrelated", "The program crashed last time\n", false}),
        CaseName());

// The first argument is the engine's error type: both it and the text's prefix must fit.
TEST(FatalCheck, OnlyTheFatalPrefixOfCrashMacrosInAnError) {
	constexpr int64_t ERROR = 0;
	constexpr int64_t WARNING = 1;
	constexpr int64_t SCRIPT = 2;
	EXPECT_TRUE(is_fatal_check(ERROR, "FATAL: Method/function failed."));
	EXPECT_TRUE(is_fatal_check(ERROR, "FATAL: Condition \"p_index < 0\" is true."));
	EXPECT_TRUE(is_fatal_check(ERROR, "FATAL: Index p_index = 3 is out of bounds (size() = 2)."));
	EXPECT_FALSE(is_fatal_check(ERROR, "Condition \"x\" is true."));
	// The prefix has to open the text; further in, it is just part of a message.
	EXPECT_FALSE(is_fatal_check(ERROR, "Something FATAL: happened"));
	EXPECT_FALSE(is_fatal_check(ERROR, ""));
	// The crash macros report errors: push_warning("FATAL: low memory") is none.
	EXPECT_FALSE(is_fatal_check(WARNING, "FATAL: low memory"));
	// The first check above accepts this same text with type 0, so here the type alone decides.
	EXPECT_FALSE(is_fatal_check(SCRIPT, "FATAL: Method/function failed."));
}

// Type 1 is the one that gives WARNING. Types 2 and 3 give ERROR just as 0 does, so a script error
// is not taken for something milder.
TEST(EngineErrorLevel, WarningsAreWarningsTheRestErrors) {
	EXPECT_EQ(level_of(0), Level::ERROR);
	EXPECT_EQ(level_of(1), Level::WARNING);
	EXPECT_EQ(level_of(2), Level::ERROR);
	EXPECT_EQ(level_of(3), Level::ERROR);
}

} // namespace
