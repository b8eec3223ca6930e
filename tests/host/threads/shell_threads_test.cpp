// Script calls from several threads at once, as games make them: the library's
// class tables and the engine's reference counting must hold up.
#include "fake_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;

TEST(ShellThreads, VersionsAndLevelNamesFromManyThreads) {
	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	constexpr int THREADS = 8;
	constexpr int ROUNDS = 50;
	const char *const names[] = {"VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"};
	std::atomic<int> wrong{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < ROUNDS; ++i) {
				Value version = engine.instantiate("LogVersion");
				Value shared = version; // a second reference, dropped in another order
				if (engine.ptrcall(version.as_object(), "crate_version", {}).as_string() != "0.2.0" ||
				        engine.call(shared.as_object(), "crate_version", {}).value.as_string() != "0.2.0") {
					++wrong;
				}
				const int level = (t + i) % 5;
				if (engine.call("Log", "level_name", {Value(level)}).value.as_string() != names[level]) {
					++wrong;
				}
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(engine.live_objects("LogVersion"), 0);
	EXPECT_EQ(engine.freed_instances("LogVersion"), THREADS * ROUNDS);
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty());
}

// Script threads still starting entries while the engine tears the library
// down: the table of registered classes they read changes under them only
// through its lock, and a builder asked for once its class is gone is refused.
TEST(ShellThreads, BuildersMadeWhileTeardownUnregistersTheClasses) {
	constexpr int THREADS = 4;
	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	engine.set_discard_output(true);
	std::atomic<int> calls{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t) {
		threads.emplace_back([&] {
			while (std::optional<fake::CallResult> r = engine.try_call("Log", "write", {Value("T")})) {
				calls.fetch_add(1);
			}
		});
	}
	while (calls.load() < 200) {
		std::this_thread::yield();
	}
	engine.stop();
	for (std::thread &th : threads) {
		th.join();
	}
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty());
}

} // namespace
