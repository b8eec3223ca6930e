// The per-object locks (the readers-writer lock, a builder's one-owner lock)
// and the logger's mutex that knows its holder: same-thread re-entry rules, and
// waiting across threads.
#include "gdextension/core/rw_lock.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gde::LockGuard;
using gde::LockMode;
using gde::OwnerLock;
using gde::RwLock;

struct ReentryCase {
	const char *name;
	LockMode held;
	LockMode requested;
	bool granted;
};

void PrintTo(const ReentryCase &c, std::ostream *os) {
	*os << c.name;
}

class SameThread : public testing::TestWithParam<ReentryCase> {};

// A refused request must leave the first hold intact, so that releasing it
// frees the lock for everyone.
TEST_P(SameThread, SecondRequestUnderOwnHold) {
	const ReentryCase &c = GetParam();
	RwLock lock;
	{
		LockGuard outer(lock, c.held);
		ASSERT_TRUE(outer.held());
		LockGuard inner(lock, c.requested);
		EXPECT_EQ(inner.held(), c.granted);
	}
	LockGuard after(lock, LockMode::exclusive);
	EXPECT_TRUE(after.held());
}

INSTANTIATE_TEST_SUITE_P(Reentry, SameThread,
        testing::Values(ReentryCase{"ExclusiveUnderShared", LockMode::shared, LockMode::exclusive, false},
                ReentryCase{"SharedUnderExclusive", LockMode::exclusive, LockMode::shared, false},
                ReentryCase{"ExclusiveUnderExclusive", LockMode::exclusive, LockMode::exclusive, false},
                ReentryCase{"SharedUnderShared", LockMode::shared, LockMode::shared, true}),
        CaseName());

TEST(SameThread, DeeplyNestedSharedThenExclusive) {
	RwLock lock;
	{
		LockGuard a(lock, LockMode::shared);
		LockGuard b(lock, LockMode::shared);
		LockGuard c(lock, LockMode::shared);
		EXPECT_TRUE(a.held() && b.held() && c.held());
	}
	LockGuard after(lock, LockMode::exclusive);
	EXPECT_TRUE(after.held());
}

// One thread may hold many library objects' locks at once (calls nested
// through engine output); the table of its holds grows and shrinks back, and
// the same-thread rules hold at every depth.
TEST(SameThread, ManyLocksAtOnceAllGranted) {
	constexpr size_t COUNT = 70;
	std::vector<std::unique_ptr<RwLock>> locks;
	std::vector<std::unique_ptr<LockGuard>> guards;
	for (size_t i = 0; i < COUNT; ++i) {
		locks.push_back(std::make_unique<RwLock>());
		guards.push_back(std::make_unique<LockGuard>(*locks.back(), i % 2 ? LockMode::shared : LockMode::exclusive));
		ASSERT_TRUE(guards.back()->held()) << "hold " << i;
		EXPECT_TRUE(locks.back()->held_by_this_thread());
	}
	EXPECT_FALSE(LockGuard(*locks[40], LockMode::shared).held()); // own exclusive hold
	EXPECT_TRUE(LockGuard(*locks[41], LockMode::shared).held());  // own shared hold
	while (!guards.empty()) {
		guards.pop_back();
	}
	for (size_t i = 0; i < COUNT; ++i) {
		EXPECT_FALSE(locks[i]->held_by_this_thread());
	}
	std::thread other([&] {
		for (auto &lock : locks) {
			LockGuard guard(*lock, LockMode::exclusive);
			EXPECT_TRUE(guard.held());
		}
	});
	other.join();
}

// try_lock never waits for another thread, and keeps the same-thread rules.
TEST(SameThread, TryLockDoesNotWait) {
	RwLock lock;
	std::atomic<bool> holding{false};
	std::atomic<bool> done{false};
	std::thread other([&] {
		LockGuard guard(lock, LockMode::exclusive);
		holding.store(true);
		while (!done.load()) {
			std::this_thread::yield();
		}
	});
	while (!holding.load()) {
		std::this_thread::yield();
	}
	EXPECT_FALSE(lock.try_lock(LockMode::shared));
	EXPECT_FALSE(lock.held_by_this_thread());
	done.store(true);
	other.join();
	ASSERT_TRUE(lock.try_lock(LockMode::shared));
	EXPECT_TRUE(lock.held_by_this_thread());
	EXPECT_FALSE(lock.try_lock(LockMode::exclusive));
	lock.unlock(LockMode::shared);
	EXPECT_FALSE(lock.held_by_this_thread());
}

TEST(SameThread, HoldsOnDifferentLocksAreIndependent) {
	RwLock first;
	RwLock second;
	LockGuard a(first, LockMode::exclusive);
	LockGuard b(second, LockMode::exclusive);
	EXPECT_TRUE(a.held());
	EXPECT_TRUE(b.held());
}

// A start signal that spins instead of std::latch: libstdc++'s atomic wait,
// which std::latch uses, can miss a wake-up with MinGW's threads.
class StartGate {
public:
	explicit StartGate(int count) : left_(count) {}
	void arrive_and_wait() {
		left_.fetch_sub(1);
		wait();
	}
	void count_down() { left_.fetch_sub(1); }
	void wait() const {
		while (left_.load() > 0) {
			std::this_thread::yield();
		}
	}

private:
	std::atomic<int> left_;
};

// `threads` threads at once, each `rounds` times through `hold(t, body)`, which
// runs `body(held)` under its hold: two increments of a plain counter, never
// seen half done. The sanitizer sees any gap in the exclusion.
template <typename Hold>
void expect_turns_taken(int threads, int rounds, Hold &&hold) {
	long counter = 0;
	std::atomic<bool> torn{false};
	StartGate start(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t) {
		workers.emplace_back([&, t] {
			start.arrive_and_wait();
			for (int i = 0; i < rounds; ++i) {
				hold(t, [&](bool held) {
					if (!held || counter % 2 != 0) {
						torn.store(true);
					}
					++counter;
					++counter;
				});
			}
		});
	}
	for (std::thread &worker : workers) {
		worker.join();
	}
	EXPECT_FALSE(torn.load());
	EXPECT_EQ(counter, long(threads) * rounds * 2);
}

struct WaitCase {
	const char *name;
	LockMode held;
	LockMode requested;
};

void PrintTo(const WaitCase &c, std::ostream *os) {
	*os << c.name;
}

class OtherThread : public testing::TestWithParam<WaitCase> {};

// The other thread must get the lock only after this one let it go. Whether
// it is already blocked when we let go depends on scheduling; either way the
// check holds, and the yields only make the blocked case the usual one.
TEST_P(OtherThread, WaitsForAConflictingHolder) {
	const WaitCase &c = GetParam();
	RwLock lock;
	std::atomic<bool> released{false};
	std::atomic<bool> acquired{false};
	StartGate requesting(1);
	bool granted = false;
	bool saw_release = false;

	auto holder = std::make_unique<LockGuard>(lock, c.held);
	ASSERT_TRUE(holder->held());
	std::thread other([&] {
		requesting.count_down();
		LockGuard guard(lock, c.requested);
		granted = guard.held();
		saw_release = released.load();
		acquired.store(true);
	});
	requesting.wait();
	for (int i = 0; i < 1000 && !acquired.load(); ++i) {
		std::this_thread::yield();
	}
	EXPECT_FALSE(acquired.load());
	released.store(true);
	holder.reset();
	other.join();
	EXPECT_TRUE(granted);
	EXPECT_TRUE(saw_release);
}

INSTANTIATE_TEST_SUITE_P(Conflicts, OtherThread,
        testing::Values(WaitCase{"ExclusiveWaitsForShared", LockMode::shared, LockMode::exclusive},
                WaitCase{"SharedWaitsForExclusive", LockMode::exclusive, LockMode::shared},
                WaitCase{"ExclusiveWaitsForExclusive", LockMode::exclusive, LockMode::exclusive}),
        CaseName());

// Two readers on different threads hold the lock together: the second one
// finishes while the first still holds it (a wrong exclusion hangs here).
TEST(OtherThread, SharedAlongsideShared) {
	RwLock lock;
	LockGuard mine(lock, LockMode::shared);
	ASSERT_TRUE(mine.held());
	bool granted = false;
	std::thread other([&] {
		LockGuard guard(lock, LockMode::shared);
		granted = guard.held();
	});
	other.join();
	EXPECT_TRUE(granted);
}

// A reader that comes while a writer waits for the readers to go waits too,
// and gets in once that writer has been and gone: the writer's leaving must
// wake it (a lost wake-up hangs here). The sleeps make that order the usual one.
TEST(OtherThread, ReaderBehindAWaitingWriterGetsInAfterIt) {
	// Which of them the first reader's leaving wakes first is the scheduler's
	// choice: a few rounds, so that the order that loses a wake-up comes up.
	for (int round = 0; round < 5; ++round) {
		RwLock lock;
		auto first_reader = std::make_unique<LockGuard>(lock, LockMode::shared);
		ASSERT_TRUE(first_reader->held());
		std::atomic<bool> writer_done{false};
		bool reader_after_writer = false;
		std::thread writer([&] {
			LockGuard guard(lock, LockMode::exclusive);
			ASSERT_TRUE(guard.held());
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			writer_done.store(true);
		});
		// The reader must come while the writer waits: until then a shared try
		// from another thread still gets in.
		std::thread([&lock] {
			while (lock.try_lock(LockMode::shared)) {
				lock.unlock(LockMode::shared);
				std::this_thread::yield();
			}
		}).join();
		std::thread reader([&] {
			LockGuard guard(lock, LockMode::shared);
			ASSERT_TRUE(guard.held());
			reader_after_writer = writer_done.load();
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		first_reader.reset();
		writer.join();
		reader.join();
		EXPECT_TRUE(reader_after_writer);
	}
}

// Writers change a plain counter under the exclusive hold while readers look
// at it under the shared hold; the sanitizer sees any gap in the exclusion.
TEST(OtherThread, WritersExcludeReadersAndEachOther) {
	constexpr int THREADS = 4;
	constexpr int ROUNDS = 500;
	RwLock lock;
	long counter = 0;
	std::atomic<bool> torn{false};
	StartGate start(THREADS * 2);
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t) {
		threads.emplace_back([&] {
			start.arrive_and_wait();
			for (int i = 0; i < ROUNDS; ++i) {
				LockGuard guard(lock, LockMode::exclusive);
				ASSERT_TRUE(guard.held());
				// An odd value is never visible outside the hold.
				++counter;
				++counter;
			}
		});
		threads.emplace_back([&] {
			start.arrive_and_wait();
			for (int i = 0; i < ROUNDS; ++i) {
				LockGuard guard(lock, LockMode::shared);
				ASSERT_TRUE(guard.held());
				if (counter % 2 != 0) {
					torn.store(true);
				}
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	EXPECT_FALSE(torn.load());
	EXPECT_EQ(counter, long(THREADS) * ROUNDS * 2);
}

// A builder's lock: every hold is its thread's alone. A second request under the
// thread's own hold is refused and leaves that hold intact; none is no hold at all.
TEST(OwnerLockTest, RefusesItsOwnThreadAndKeepsTheHold) {
	OwnerLock lock;
	EXPECT_FALSE(lock.held_by_this_thread());
	for (const LockMode requested : {LockMode::shared, LockMode::exclusive}) {
		gde::BasicLockGuard outer(lock, LockMode::exclusive);
		ASSERT_TRUE(outer.held());
		EXPECT_TRUE(lock.held_by_this_thread());
		EXPECT_FALSE(gde::BasicLockGuard(lock, requested).held());
		EXPECT_TRUE(gde::BasicLockGuard(lock, LockMode::none).held());
		EXPECT_TRUE(lock.held_by_this_thread());
	}
	EXPECT_FALSE(lock.held_by_this_thread());
}

// Another thread's request waits for the holder to let go, shared or not.
TEST(OwnerLockTest, OtherThreadsWaitTheirTurn) {
	OwnerLock lock;
	expect_turns_taken(4, 2000, [&](int t, auto &&body) {
		gde::BasicLockGuard guard(lock, t % 2 == 0 ? LockMode::exclusive : LockMode::shared);
		body(guard.held());
	});
}

// The logger's buffer and file mutex: only its holder sees it held, another
// thread's try fails without waiting, and a thread that waits is woken by the
// release (a lost wake-up hangs here).
TEST(OwnedMutexTest, HolderAloneSeesItAndAnotherThreadWaits) {
	gde::OwnedMutex mutex;
	EXPECT_FALSE(mutex.held_by_this_thread());
	mutex.lock();
	EXPECT_TRUE(mutex.held_by_this_thread());
	std::atomic<bool> released{false};
	bool tried = true;
	bool held_there = true;
	bool saw_release = false;
	StartGate requesting(1);
	std::thread other([&] {
		tried = mutex.try_lock();
		held_there = mutex.held_by_this_thread();
		requesting.count_down();
		std::lock_guard guard(mutex);
		saw_release = released.load();
	});
	requesting.wait();
	for (int i = 0; i < 1000; ++i) {
		std::this_thread::yield();
	}
	released.store(true);
	mutex.unlock();
	other.join();
	EXPECT_FALSE(tried);
	EXPECT_FALSE(held_there);
	EXPECT_TRUE(saw_release);
	EXPECT_FALSE(mutex.held_by_this_thread());
	EXPECT_TRUE(mutex.try_lock());
	mutex.unlock();
}

// Many threads at once, waiting and trying (as the crash path does).
TEST(OwnedMutexTest, ThreadsTakeTurns) {
	gde::OwnedMutex mutex;
	expect_turns_taken(6, 3000, [&](int t, auto &&body) {
		std::unique_lock guard(mutex, std::defer_lock);
		if (t % 3 == 0) {
			while (!guard.try_lock()) {
				std::this_thread::yield();
			}
		} else {
			guard.lock();
		}
		body(mutex.held_by_this_thread());
	});
}

} // namespace
