// What the thread tests share: the library booted in a fake engine with its
// console output discarded, taken down after each test with nothing leaked,
// and writer threads run while one more keeps changing what they meet.
#pragma once

#include "fake_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvic_test {

class LogThreads : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(engine.boot(SORVIC_LIBRARY_PATH));
		log = engine.singleton("Log");
		ASSERT_NE(log, nullptr);
		engine.set_discard_output(true);
	}
	void TearDown() override {
		if (engine.loaded()) { // a test may take the engine down itself
			engine.stop();
			engine.unload();
		}
		EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
	}

	fake::Engine engine;
	fake::Object *log = nullptr;
};

// What the output hooks of writer threads met that a test didn't expect.
class Unexpected {
public:
	void add(std::string what) {
		std::lock_guard lock(mutex_);
		seen_.push_back(std::move(what));
	}
	void add(const fake::Message &m) { add(m.description + " (" + m.function + ")"); }
	// Read once the threads are done.
	const std::vector<std::string> &seen() const { return seen_; }

private:
	std::mutex mutex_;
	std::vector<std::string> seen_;
};

// Runs `write(w)` on `writers` threads, and `change(i)` (i = 0, 1, …) over and
// over on one more until every writer is done.
template <typename Write, typename Change>
void write_while_changing(int writers, Write write, Change change) {
	std::atomic<int> writers_left{writers};
	std::thread changer([&] {
		for (int i = 0; writers_left.load() > 0; ++i) {
			change(i);
		}
	});
	std::vector<std::thread> threads;
	for (int w = 0; w < writers; ++w) {
		threads.emplace_back([&, w] {
			write(w);
			writers_left.fetch_sub(1);
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	changer.join();
}

} // namespace sorvic_test
