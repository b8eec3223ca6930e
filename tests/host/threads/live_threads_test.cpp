// Records from many threads under the engine's debugger, while the main
// thread ends frames: every record is sent once, the numbers run on without a
// gap, and each sent text is a line of the file.
#include "fake_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;

// Six writers log through "Log" while the main thread flushes the message queue and collects
// debugger messages until the running count reaches zero. Each message holds a first number, a
// block of lines and a third value that must be 0. Walking the messages rebuilds the expected
// number and gathers the lines, which are then compared with the log file.
TEST(LiveThreads, RecordsFromManyThreadsAreEachSentOnceInNumberOrder) {
	constexpr int WRITERS = 6;
	constexpr int ENTRIES = 2000;
	fake::Options options;
	options.debugger_active = true;
	Engine engine(options);
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	std::filesystem::create_directories(engine.os_path("user://logs"));
	engine.set_discard_output(true);

	std::atomic<int> running{WRITERS};
	std::vector<std::thread> writers;
	for (int t = 0; t < WRITERS; ++t) {
		writers.emplace_back([&engine, &running, t] {
			for (int i = 0; i < ENTRIES; ++i) {
				const std::string message = std::to_string(t) + ":" + std::to_string(i);
				if (!engine.call("Log", "info", {Value("T"), Value(message)}).ok()) {
					ADD_FAILURE() << "call failed";
				}
			}
			running.fetch_sub(1);
		});
	}
	// The main loop: frames end while the writers log.
	std::vector<fake::DebuggerMessage> messages;
	while (running.load() > 0) {
		engine.flush_message_queue();
		auto sent = engine.take_debugger_messages();
		std::move(sent.begin(), sent.end(), std::back_inserter(messages));
		std::this_thread::yield();
	}
	for (std::thread &w : writers) {
		w.join();
	}
	// Records can arrive between the loop's last take and the count reaching zero; with the
	// writers joined, this flush picks them up.
	engine.flush_message_queue();
	auto rest = engine.take_debugger_messages();
	std::move(rest.begin(), rest.end(), std::back_inserter(messages));

	std::vector<std::string> texts;
	int64_t next = 0;
	for (const fake::DebuggerMessage &m : messages) {
		const std::vector<Value> data = m.data.as_array();
		ASSERT_EQ(data.size(), 3u);
		EXPECT_EQ(data[0].as_int(), next);
		EXPECT_EQ(data[2].as_int(), 0);
		std::istringstream lines(data[1].as_bytes());
		// Restarting from the message's own number keeps one gap from failing every later message.
		// A message numbered 5 with three lines leaves next at 8.
		next = data[0].as_int();
		for (std::string line; std::getline(lines, line); ++next) {
			texts.push_back(line);
		}
	}
	// The total, 12000, catches records lost at the end, where no later message would show a gap.
	EXPECT_EQ(next, int64_t(WRITERS) * ENTRIES);

	std::ifstream in(engine.os_path("user://logs/game.jsonl"), std::ios::binary);
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	// Sorting drops the order but keeps duplicates, so a line sent twice still fails.
	std::sort(texts.begin(), texts.end());
	std::sort(lines.begin(), lines.end());
	EXPECT_EQ(texts.size(), lines.size());
	EXPECT_TRUE(texts == lines) << "the sent texts are not the file's lines";
	messages.clear();
	rest.clear();
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
}

} // namespace
