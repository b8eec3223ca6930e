// Releases read the singleton's configuration counted, without its lock: a
// change on another thread waits them out, and the singleton's free waits for
// those that found it.
#include "log_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using fake::Value;
using ReleaseThreads = sorvic_test::LogThreads;

constexpr const char *REFUSED = "set_tag_width: refused";

// Each entry's console line calls back into "Log" from inside its release, as
// a script's engine logger may: a getter is granted, a setter refused, and
// neither waits for the change another thread makes meanwhile.
TEST_F(ReleaseThreads, ChangesMeetEntriesWhoseOutputCallsBackWithoutDeadlock) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 500;

	engine.call(log, "set_enable_jsonl", {Value(false)});
	engine.call(log, "set_text_format", {Value("{message}")});
	std::atomic<int> written{0};
	std::atomic<int> refused{0};
	sorvic_test::Unexpected unexpected;
	const std::set<int64_t> sizes{7, 9};
	engine.call(log, "set_buffer_size", {Value(7)});
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print && m.description == "counted") {
			written.fetch_add(1, std::memory_order_relaxed);
			const int64_t size = engine.call(log, "get_buffer_size", {}).value.as_int();
			engine.call(log, "set_tag_width", {Value(3)});
			if (sizes.count(size) == 0) {
				unexpected.add("buffer size " + std::to_string(size));
			}
		} else if (m.description.find(REFUSED) != std::string::npos) {
			refused.fetch_add(1, std::memory_order_relaxed);
		} else if (m.description != "sometimes") {
			unexpected.add(m);
		}
	});

	sorvic_test::write_while_changing(
	        WRITERS,
	        [&](int) {
		        const Value tag("T");
		        const Value counted("counted");
		        const Value sometimes("sometimes");
		        for (int i = 0; i < ENTRIES; ++i) {
			        engine.call("Log", "info", {tag, counted});
			        engine.call("Log", "verbose", {tag, sometimes});
		        }
	        },
	        [&](int i) {
		        engine.call(log, "set_buffer_size", {Value(i % 2 == 0 ? 9 : 7)});
		        engine.call(log, "set_suppression", {Value(i % 2 == 0 ? 1 : 0)});
	        });
	engine.set_output_hook({});

	EXPECT_EQ(written.load(), WRITERS * ENTRIES);
	EXPECT_EQ(refused.load(), WRITERS * ENTRIES);
	EXPECT_TRUE(unexpected.seen().empty()) << testing::PrintToString(unexpected.seen());
	EXPECT_EQ(engine.call(log, "get_tag_width", {}).value.as_int(), 32) << "a refused setter changed it";
}

// A script's Log.free() while other threads release entries, passing and
// dropped: each either reached the singleton before it went or is dropped
// after, with one report that says why.
TEST_F(ReleaseThreads, LogFreeWhileEntriesAreReleasedWaitsForThoseThatFoundIt) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 100; // each writer's after the free

	engine.call(log, "set_enable_jsonl", {Value(false)});
	engine.call(log, "set_suppression", {Value(2)});
	std::atomic<int> freed_reports{0};
	std::atomic<int> others{0};
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		if (m.description.find("was freed by a script") != std::string::npos) {
			freed_reports.fetch_add(1, std::memory_order_relaxed);
		} else if (kind == fake::Output::print || m.description.find("passing") == std::string::npos) {
			others.fetch_add(1, std::memory_order_relaxed);
		}
	});
	std::atomic<int> started{0};
	std::atomic<bool> freed{false};
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w) {
		writers.emplace_back([&] {
			const Value tag("T");
			const Value passing("passing");
			const Value dropped("dropped");
			const auto write = [&] {
				engine.call("Log", "warning", {tag, passing});
				engine.call("Log", "info", {tag, dropped});
			};
			write();
			started.fetch_add(1);
			// Until the free, and some more after it.
			while (!freed.load()) {
				write();
			}
			for (int i = 0; i < ENTRIES; ++i) {
				write();
			}
		});
	}
	while (started.load() < WRITERS) {
		std::this_thread::yield();
	}
	ASSERT_TRUE(engine.script_free(log));
	freed.store(true);
	log = nullptr;
	for (std::thread &t : writers) {
		t.join();
	}
	engine.set_output_hook({});
	EXPECT_EQ(freed_reports.load(), 1);
	EXPECT_EQ(others.load(), 0) << "a dropped entry was written, or something else was reported";
	EXPECT_EQ(engine.freed_instances("Log"), 1);
}

} // namespace
