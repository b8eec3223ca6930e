// The engine logger under several threads: a crash on one thread while others
// write, and engine errors captured from many threads at once.
#include "../json_check.h"
#include "fake_engine.h"

#include <gtest/gtest.h>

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

using fake::Engine;
using fake::Value;

std::vector<std::string> file_lines(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// Every message of the file, which must be one JSON object per line.
std::vector<std::string> messages(const std::filesystem::path &path) {
	std::vector<std::string> out;
	for (const std::string &line : file_lines(path)) {
		const auto record = sorvic_test::json::parse(line);
		EXPECT_TRUE(record.has_value()) << line;
		if (record.has_value()) {
			out.push_back(record->member("message")->text);
		}
	}
	return out;
}

class EngineLogThreads : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
		log = engine.singleton("Log");
		ASSERT_NE(log, nullptr);
		std::filesystem::create_directories(engine.os_path("user://logs"));
		engine.set_discard_output(true);
	}
	void TearDown() override {
		if (engine.loaded()) {
			engine.stop();
			engine.unload();
		}
		EXPECT_TRUE(engine.leaks().empty());
	}

	Engine engine;
	fake::Object *log = nullptr;
};

// The crash flush meets batches being written on other threads: it waits its
// turn for the locks, no record is written twice, and once it has written no batch follows
// (the process ends there): the file as the engine aborts is the file at the end.
TEST_F(EngineLogThreads, ACrashWhileOtherThreadsWriteEndsTheFileWithWholeRecordsOnce) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 2000;
	engine.call(log, "set_buffer_size", {Value(7)});
	const std::filesystem::path path = engine.os_path("user://logs/game.jsonl");
	std::string at_abort;
	engine.on_crash([&] {
		std::ifstream in(path, std::ios::binary);
		at_abort.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	});
	std::atomic<int> started{0};
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w) {
		writers.emplace_back([&, w] {
			started.fetch_add(1);
			for (int i = 0; i < ENTRIES; ++i) {
				engine.call("Log", "info", {Value("W"), Value(std::to_string(w) + ":" + std::to_string(i))});
			}
		});
	}
	while (started.load() < WRITERS) {
		std::this_thread::yield();
	}
	// Until batches are being written, however slow the machine: the crash comes among them.
	while (file_lines(path).size() < 50) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	engine.crash();
	for (std::thread &t : writers) {
		t.join();
	}
	engine.stop();
	engine.unload();
	EXPECT_EQ(engine.crashes(), 1);
	std::ifstream in(path, std::ios::binary);
	const std::string at_end((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(at_end, at_abort) << "written after the crash flush";
	EXPECT_TRUE(at_end.empty() || at_end.back() == '\n') << "a torn last line";
	const std::vector<std::string> got = messages(path);
	EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "a record written twice";
	EXPECT_FALSE(got.empty());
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
	const std::vector<std::string> got = messages(engine.os_path("user://logs/game.jsonl"));
	EXPECT_EQ(got.size(), size_t(THREADS * ERRORS));
	EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

} // namespace
