// The engine logger under several threads: a crash on one thread while others
// write, and engine errors captured from many threads at once.
#include "../json_check.h"
#include "log_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using fake::Value;

std::string read_all(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> text_lines(const std::string &text) {
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

std::vector<std::string> file_lines(const std::filesystem::path &path) {
	return text_lines(read_all(path));
}

// Every message of the text, which must be one JSON object per line.
std::vector<std::string> messages_in(const std::string &text) {
	std::vector<std::string> out;
	for (const std::string &line : text_lines(text)) {
		const auto record = sorvic_test::json::parse(line);
		EXPECT_TRUE(record.has_value()) << line;
		if (record.has_value()) {
			out.push_back(record->member("message")->text);
		}
	}
	return out;
}

class EngineLogThreads : public sorvic_test::LogThreads {
protected:
	void SetUp() override {
		LogThreads::SetUp();
		std::filesystem::create_directories(engine.os_path("user://logs"));
	}
};

// Of each writer, the numbers of its records in `got` ("w:i ..."): every
// writer's run must start at 0 and have no hole.
void expect_whole_runs(const std::vector<std::string> &got, int writers, const char *when) {
	std::vector<std::set<int>> numbers(writers);
	for (const std::string &m : got) {
		numbers[std::stoi(m.substr(0, m.find(':')))].insert(std::stoi(m.substr(m.find(':') + 1)));
	}
	for (int w = 0; w < writers; ++w) {
		if (!numbers[w].empty()) {
			EXPECT_EQ(*numbers[w].rbegin() + 1, int(numbers[w].size())) << when << ": a hole in writer " << w;
		}
	}
}

// The crash flush meets batches being written on other threads: it waits its
// turn for the locks, and the batches go on after it (the report is a text a
// game may print itself). The file as the engine aborts ends on a whole
// record, holds each once and of each writer a run from its first with no
// hole; the file at the end holds every record once. Batches larger than the
// stream's buffer go out in several writes.
TEST_F(EngineLogThreads, ACrashWhileOtherThreadsWriteLeavesWholeRecordsOnceWithNoHole) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 2000;
	engine.call(log, "set_buffer_size", {Value(64)});
	const std::filesystem::path path = engine.os_path("user://logs/game.jsonl");
	std::string at_abort;
	engine.on_crash([&] {
		std::ifstream in(path, std::ios::binary);
		at_abort.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	});
	const std::string padding(100, 'x');
	std::atomic<int> started{0};
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w) {
		writers.emplace_back([&, w] {
			started.fetch_add(1);
			for (int i = 0; i < ENTRIES; ++i) {
				engine.call("Log", "info",
				        {Value("W"), Value(std::to_string(w) + ":" + std::to_string(i) + " " + padding)});
			}
		});
	}
	while (started.load() < WRITERS) {
		std::this_thread::yield();
	}
	// Until batches are being written, however slow the machine: the crash comes among them.
	while (file_lines(path).size() < 200) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	engine.crash();
	for (std::thread &t : writers) {
		t.join();
	}
	engine.stop();
	engine.unload();
	EXPECT_EQ(engine.crashes(), 1);
	ASSERT_FALSE(at_abort.empty());
	EXPECT_EQ(at_abort.back(), '\n') << "a torn last line";
	const std::string at_end = read_all(path);
	EXPECT_TRUE(at_end.starts_with(at_abort)) << "the file as it was at the crash changed";
	const std::vector<std::string> at_crash = messages_in(at_abort);
	EXPECT_EQ(std::set<std::string>(at_crash.begin(), at_crash.end()).size(), at_crash.size()) << "a record twice";
	expect_whole_runs(at_crash, WRITERS, "at the crash");
	const std::vector<std::string> all = messages_in(at_end);
	EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), size_t(WRITERS * ENTRIES));
	EXPECT_EQ(all.size(), size_t(WRITERS * ENTRIES)) << "every record once at the end";
	expect_whole_runs(all, WRITERS, "at the end");
}

// A crash on one thread while another is in the middle of writing a batch: the
// crash path waits for the file through the engine's pause (OS.delay_usec), and
// once the batch is out writes the entry buffered after it.
TEST_F(EngineLogThreads, ACrashDuringAnotherThreadsBatchWaitsThroughTheEnginesPause) {
	engine.call(log, "set_buffer_size", {Value(2)});
	const std::filesystem::path path = engine.os_path("user://logs/game.jsonl");
	std::string at_abort;
	engine.on_crash([&] { at_abort = read_all(path); });
	std::atomic<int> pauses{0};
	std::atomic<bool> go_on{false};
	engine.on_delay([&] {
		pauses.fetch_add(1);
		go_on.store(true);
	});
	std::thread crasher;
	engine.at_file_call("store_buffer", [&] {
		crasher = std::thread([&] {
			engine.call("Log", "info", {Value("W"), Value("after the batch")});
			engine.crash();
			go_on.store(true); // a crash path that never paused must not leave the batch waiting
		});
		// The batch holds the file until the crash path has paused for it.
		while (!go_on.load()) {
			std::this_thread::yield();
		}
	});
	engine.call("Log", "info", {Value("W"), Value("batch 1")});
	engine.call("Log", "info", {Value("W"), Value("batch 2")});
	crasher.join();
	engine.on_delay({});
	EXPECT_GT(pauses.load(), 0) << "the crash path paused through OS.delay_usec";
	EXPECT_EQ(messages_in(at_abort), (std::vector<std::string>{"batch 1", "batch 2", "after the batch"}));
}

TEST_F(EngineLogThreads, EngineErrorsFromManyThreadsEachBecomeOneRecord) {
	constexpr int THREADS = 6;
	constexpr int ERRORS = 300;
	engine.call(log, "set_capture_engine_errors", {Value(true)});
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < ERRORS; ++i) {
				const std::string text = std::to_string(t) + ":" + std::to_string(i);
				if (i % 3 == 0) {
					engine.push_warning(text);
				} else if (i % 3 == 1) {
					engine.push_error(text);
				} else {
					engine.call("Log", "info", {Value("T"), Value(text)});
				}
			}
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	engine.call(log, "drain", {});
	const std::vector<std::string> got = messages_in(read_all(engine.os_path("user://logs/game.jsonl")));
	EXPECT_EQ(got.size(), size_t(THREADS * ERRORS));
	EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

} // namespace
