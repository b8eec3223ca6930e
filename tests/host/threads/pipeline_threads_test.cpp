// Entries from many threads while another drains and moves the log file, and
// configuration calls meeting a running entry from another thread.
#include "../json_check.h"
#include "fake_engine.h"
#include "log_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;
using JsonValue = sorvic_test::json::Value;

constexpr const char *CONSOLE_SITE = "sorvic_logger::logger::Logger::write_to_console";
constexpr const char *METHODS[] = {"verbose", "info", "warning", "error", "fatal"};
constexpr const char *NAMES[] = {"VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"};

// Mostly INFO, some WARNING and ERROR, and VERBOSE, which the test suppresses.
int level_of(int n) {
	static constexpr int MIX[] = {1, 1, 1, 1, 1, 2, 2, 3, 0, 1};
	return MIX[n % 10];
}

std::string read_file(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Seen {
	int thread;
	int seq;
};

TEST(PipelineThreads, ManyWritersWhileTheFileIsDrainedAndMovedEveryEntryLandsOnce) {
	constexpr int WRITERS = 8;
	constexpr int ENTRIES = 10000; // about 20 s under ThreadSanitizer
	const std::vector<std::string> paths = {"user://a.jsonl", "user://b.jsonl", "user://c.jsonl"};

	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	fake::Object *log = engine.singleton("Log");
	ASSERT_NE(log, nullptr);
	engine.set_discard_output(true);
	std::atomic<int64_t> console_lines{0};
	sorvic_test::Unexpected unexpected;
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print || m.function == CONSOLE_SITE) {
			console_lines.fetch_add(1, std::memory_order_relaxed);
		} else {
			unexpected.add(m);
		}
	});
	engine.call(log, "set_buffer_size", {Value(7)});
	engine.call(log, "set_suppression", {Value(1)});
	engine.call(log, "set_log_path", {Value(paths[0])});

	std::atomic<int> writers_left{WRITERS};
	std::promise<void> first_cycle;
	std::shared_future<void> controller_running = first_cycle.get_future().share();
	int switches = 0;
	std::thread controller([&] {
		size_t next = 1;
		bool signalled = false;
		while (writers_left.load() > 0) {
			engine.call(log, "drain", {});
			engine.call(log, "get_buffer_count", {});
			engine.call(log, "set_log_path", {Value(paths[next])});
			next = (next + 1) % paths.size();
			++switches;
			if (!std::exchange(signalled, true)) {
				first_cycle.set_value();
			}
			std::this_thread::yield();
		}
	});
	std::vector<std::thread> writers;
	for (int t = 0; t < WRITERS; ++t) {
		writers.emplace_back([&, t] {
			controller_running.wait();
			const Value tag("W" + std::to_string(t));
			for (int n = 0; n < ENTRIES; ++n) {
				Value b = engine.call("Log", METHODS[level_of(n)], {tag, Value("m" + std::to_string(n))}).value;
				engine.call(b.as_object(), "attach", {Value("seq"), Value(n)});
			}
			writers_left.fetch_sub(1);
		});
	}
	for (std::thread &w : writers) {
		w.join();
	}
	controller.join();
	engine.stop(); // the final flush goes to the last path
	EXPECT_EQ(engine.live_file_handles(), 0);

	int passing_per_writer = 0;
	for (int n = 0; n < ENTRIES; ++n) {
		passing_per_writer += level_of(n) >= 1 ? 1 : 0;
	}
	EXPECT_EQ(console_lines.load(), int64_t(WRITERS) * passing_per_writer);
	EXPECT_TRUE(unexpected.seen().empty()) << testing::PrintToString(unexpected.seen());

	// A batch is written whole under the file lock, in one store before its
	// flush: its records are the lines of that store, in file order.
	std::vector<std::vector<int>> seen(WRITERS, std::vector<int>(ENTRIES, 0));
	int64_t records = 0;
	int batches = 0;
	for (const std::string &path : paths) {
		SCOPED_TRACE(path);
		const std::string text = read_file(engine.os_path(path));
		ASSERT_TRUE(text.empty() || text.back() == '\n');
		std::vector<std::string> lines;
		for (size_t start = 0; start < text.size();) {
			const size_t end = text.find('\n', start);
			lines.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		size_t stores = 0;
		for (const std::string &call : engine.file_calls(path)) {
			ASSERT_NE(call, "store_8") << "every earlier batch ended in a line feed";
			if (call == "store_buffer") {
				++stores;
			} else if (call == "flush") {
				ASSERT_EQ(std::exchange(stores, 0), 1u) << "one store per batch";
			}
		}
		ASSERT_EQ(stores, 0u) << "records written after the last flush";
		const std::vector<size_t> batch_sizes = engine.file_write_lines(path);

		size_t line = 0;
		for (const size_t size : batch_sizes) {
			++batches;
			std::vector<int> last(WRITERS, -1);
			for (size_t i = 0; i < size; ++i, ++line) {
				ASSERT_LT(line, lines.size()) << "fewer lines than records written";
				const std::string &text_line = lines[line];
				const std::optional<JsonValue> doc = sorvic_test::json::parse(text_line);
				ASSERT_TRUE(doc.has_value()) << "not strict compact JSON: " << text_line;
				const std::vector<std::string> &keys = doc->keys;
				for (size_t k = 0; k < keys.size(); ++k) {
					const JsonValue::Kind kind = keys[k] == "ticks_msec" ? JsonValue::number
					                             : keys[k] == "attached" ? JsonValue::object
					                                                     : JsonValue::string;
					ASSERT_EQ(doc->values[k].kind, kind) << text_line;
				}
				ASSERT_EQ(keys,
				        (std::vector<std::string>{"timestamp", "tag", "level", "message", "ticks_msec", "attached"}))
				        << text_line;
				const std::string &tag = doc->member("tag")->text;
				const JsonValue *seq = doc->member("attached")->member("seq");
				ASSERT_TRUE(tag.size() == 2 && tag[0] == 'W' && seq != nullptr) << text_line;
				const int t = tag[1] - '0';
				const int n = std::stoi(seq->text);
				ASSERT_TRUE(t >= 0 && t < WRITERS && n >= 0 && n < ENTRIES) << text_line;
				EXPECT_EQ(doc->member("level")->text, NAMES[level_of(n)]) << text_line;
				EXPECT_EQ(doc->member("message")->text, "m" + std::to_string(n)) << text_line;
				// One writer appends in order, so within a batch its records rise.
				EXPECT_GT(n, last[size_t(t)]) << "out of arrival order within a batch: " << text_line;
				last[size_t(t)] = n;
				++seen[size_t(t)][size_t(n)];
				++records;
			}
		}
		EXPECT_EQ(line, lines.size()) << "more lines than records written";
	}

	for (int t = 0; t < WRITERS; ++t) {
		for (int n = 0; n < ENTRIES; ++n) {
			const int expected = level_of(n) >= 1 ? 1 : 0;
			if (seen[size_t(t)][size_t(n)] != expected) {
				ADD_FAILURE() << "W" << t << " seq " << n << " written " << seen[size_t(t)][size_t(n)] << " times";
				return;
			}
		}
	}
	EXPECT_EQ(records, int64_t(WRITERS) * passing_per_writer);
	std::cout << records << " records in " << batches << " batches, " << switches << " path changes\n";
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty());
}

// The hook holds an entry's pipeline run (and with it the singleton's shared
// lock) on its printing thread until the test lets it go.
class Gate {
public:
	void block_on(Engine &engine, const std::string &marker) {
		engine.set_output_hook([this, marker](fake::Output, const fake::Message &m) {
			if (m.description.find(marker) != std::string::npos) {
				entered_.set_value();
				released_.wait();
			}
		});
	}
	void wait_entered() { entered_.get_future().wait(); }
	void release() { open_.set_value(); }

private:
	std::promise<void> entered_;
	std::promise<void> open_;
	std::shared_future<void> released_ = open_.get_future().share();
};

// A call from another thread that conflicts with a hold waits for it; the
// outcome shows whether it did. The pause only gives a call that fails to wait
// the chance to run early; the assertions don't depend on its length.
void pause() {
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(PipelineThreads, SetterFromAnotherThreadWaitsForARunningEntry) {
	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	fake::Object *log = engine.singleton("Log");
	Gate gate;
	gate.block_on(engine, "held entry");
	std::thread entry([&] { engine.call("Log", "info", {Value("T"), Value("held entry")}); });
	gate.wait_entered();
	std::atomic<bool> done{false};
	std::thread setter([&] {
		engine.call(log, "set_buffer_size", {Value(1)});
		done = true;
	});
	pause();
	EXPECT_FALSE(done.load()) << "the setter ran while an entry held the singleton";
	gate.release();
	entry.join();
	setter.join();
	// Had the size changed mid-run, the entry would have flushed itself.
	EXPECT_EQ(engine.call(log, "get_buffer_size", {}).value.as_int(), 1);
	EXPECT_EQ(engine.call(log, "get_buffer_count", {}).value.as_int(), 1);
	engine.set_output_hook({});
	EXPECT_TRUE(engine.library_errors().empty());
	engine.set_discard_output(true); // the teardown flush can't open the default path's folder
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty());
}

TEST(PipelineThreads, EntryFromAnotherThreadWaitsForSuppress) {
	Engine engine;
	ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
	fake::Object *log = engine.singleton("Log");
	Gate gate;
	gate.block_on(engine, "Log: suppressing: WARNING");
	std::thread suppress([&] { engine.call(log, "suppress", {Value(2)}); });
	gate.wait_entered();
	std::atomic<bool> done{false};
	std::thread entry([&] {
		engine.call("Log", "info", {Value("T"), Value("too late")});
		done = true;
	});
	pause();
	EXPECT_FALSE(done.load()) << "an entry ran while suppress held the singleton";
	gate.release();
	suppress.join();
	entry.join();
	engine.set_output_hook({});
	// It ran after the change, so WARNING suppressed it.
	EXPECT_EQ(engine.console().size(), 1u) << testing::PrintToString(engine.console());
	EXPECT_EQ(engine.call(log, "get_buffer_count", {}).value.as_int(), 0);
	EXPECT_TRUE(engine.errors().empty());
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty());
}

} // namespace
