// Tag rules set and cleared on one thread while others write entries: each
// entry meets the rules whole, before or after a change, and other tags are
// never touched.
#include "log_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using fake::Value;
using TagRuleThreads = sorvic_test::LogThreads;

// Four writers alternate entries tagged Quiet and Loud while another thread keeps setting, listing
// and clearing a suppression for Quiet alone. The text format is reduced to the tag, so the output
// hook can count each printed line by its whole text and record anything else as unexpected. The
// counters are checked once the threads have ended.
TEST_F(TagRuleThreads, RulesChangingWhileEntriesAreWrittenTouchOnlyTheirTag) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 2000;

	engine.call(log, "set_enable_jsonl", {Value(false)});
	engine.call(log, "set_text_format", {Value("{tag}")});
	std::atomic<int> quiet{0};
	std::atomic<int> loud{0};
	sorvic_test::Unexpected unexpected;
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print && m.description == "Quiet") {
			quiet.fetch_add(1, std::memory_order_relaxed);
		} else if (kind == fake::Output::print && m.description == "Loud") {
			loud.fetch_add(1, std::memory_order_relaxed);
		} else {
			unexpected.add(m);
		}
	});

	sorvic_test::write_while_changing(
	        WRITERS,
	        [&](int) {
		        const Value quiet_tag("Quiet");
		        const Value loud_tag("Loud");
		        const Value message("m");
		        for (int i = 0; i < ENTRIES; ++i) {
			        engine.call("Log", "info", {quiet_tag, message});
			        engine.call("Log", "info", {loud_tag, message});
		        }
	        },
	        [&](int) {
		        engine.call(log, "set_tag_suppression", {Value("Quiet"), Value(3)});
		        engine.call(log, "get_tag_suppressions", {});
		        engine.call(log, "clear_tag_suppression", {Value("Quiet")});
	        });
	engine.set_output_hook({});

	EXPECT_EQ(loud.load(), WRITERS * ENTRIES);
	// Quiet has only an upper bound, 4 * 2000 = 8000, since timing decides how many entries meet
	// the rule.
	EXPECT_LE(quiet.load(), WRITERS * ENTRIES);
	EXPECT_TRUE(unexpected.seen().empty()) << testing::PrintToString(unexpected.seen());
	// Each round of changes ends with the clear, so no rule is left whichever round came last.
	EXPECT_EQ(engine.call(log, "get_tag_suppressions", {}).value.text(), "{  }");
}

} // namespace
