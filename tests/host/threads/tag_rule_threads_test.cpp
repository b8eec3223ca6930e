// Tag rules set and cleared on one thread while others write entries: each
// entry meets the rules whole, before or after a change, and other tags are
// never touched.
#include "fake_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;

TEST(TagRuleThreads, RulesChangingWhileEntriesAreWrittenTouchOnlyTheirTag) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 2000;

	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	fake::Object *log = engine.singleton("Log");
	ASSERT_NE(log, nullptr);
	engine.call(log, "set_enable_jsonl", {Value(false)});
	engine.call(log, "set_text_format", {Value("{tag}")});
	engine.set_discard_output(true);
	std::atomic<int> quiet{0};
	std::atomic<int> loud{0};
	std::mutex unexpected_mutex;
	std::vector<std::string> unexpected;
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print && m.description == "Quiet") {
			quiet.fetch_add(1, std::memory_order_relaxed);
		} else if (kind == fake::Output::print && m.description == "Loud") {
			loud.fetch_add(1, std::memory_order_relaxed);
		} else {
			std::lock_guard lock(unexpected_mutex);
			unexpected.push_back(m.description + " (" + m.function + ")");
		}
	});

	std::atomic<int> writers_left{WRITERS};
	std::thread controller([&] {
		while (writers_left.load() > 0) {
			engine.call(log, "set_tag_suppression", {Value("Quiet"), Value(3)});
			engine.call(log, "get_tag_suppressions", {});
			engine.call(log, "clear_tag_suppression", {Value("Quiet")});
		}
	});
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w) {
		writers.emplace_back([&] {
			const Value quiet_tag("Quiet");
			const Value loud_tag("Loud");
			const Value message("m");
			for (int i = 0; i < ENTRIES; ++i) {
				engine.call("Log", "info", {quiet_tag, message});
				engine.call("Log", "info", {loud_tag, message});
			}
			writers_left.fetch_sub(1);
		});
	}
	for (std::thread &t : writers) {
		t.join();
	}
	controller.join();
	engine.set_output_hook({});

	EXPECT_EQ(loud.load(), WRITERS * ENTRIES);
	EXPECT_LE(quiet.load(), WRITERS * ENTRIES);
	EXPECT_TRUE(unexpected.empty()) << testing::PrintToString(unexpected);
	EXPECT_EQ(engine.call(log, "get_tag_suppressions", {}).value.text(), "{  }");
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
}

} // namespace
