// The per-object locks. RwLock: the blocking readers-writer lock of an object
// that threads share ("Log", "LogVersion"); OwnerLock (below): the one-word lock
// of an object one thread uses at a time ("LogBuilder").
//
// A thread that already holds an RwLock never waits on it again: a
// shared request under its own shared hold is granted at once, and any request
// that would conflict with its own hold is refused, so re-entry from engine
// callbacks fails instead of deadlocking.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace gde {

enum class LockMode : uint8_t { none, shared, exclusive };

class RwLock {
public:
	RwLock() = default;
	RwLock(const RwLock &) = delete;
	RwLock &operator=(const RwLock &) = delete;

	// False, without waiting, when this thread's own hold conflicts.
	bool lock(LockMode mode);
	// As lock(), but false instead of waiting for another thread (the crash path).
	bool try_lock(LockMode mode);
	void unlock(LockMode mode);
	// Whether the calling thread holds this lock in any mode.
	bool held_by_this_thread() const;

private:
	bool acquire(LockMode mode, bool wait);

	// Readers come and go on the atomic word alone while no writer holds or
	// waits, and so does a writer that finds the lock free and leaves it with
	// no one waiting; anyone who must wait goes through the mutex, and says so
	// in the word first.
	static constexpr uint32_t WRITER = 1u << 31;
	static constexpr uint32_t WRITER_WAITING = 1u << 30;
	static constexpr uint32_t READER_WAITING = 1u << 29;
	static constexpr uint32_t READERS = READER_WAITING - 1;
	bool try_shared();

	std::atomic<uint32_t> state_{0}; // WRITER, WRITER_WAITING, READER_WAITING and the count of readers
	std::mutex mutex_;
	std::condition_variable changed_;
	uint32_t waiting_writers_ = 0; // under mutex_
};

// The lock of an object that one thread uses at a time, as a builder is: every
// hold is exclusive, whatever the mode asked (none excepted). As with RwLock, a
// request under the thread's own hold is refused; another thread's request
// waits, yielding, for the short hold of one method call. One word: nothing to
// set up or tear down, no table of the thread's holds to look up.
class OwnerLock {
public:
	bool lock(LockMode mode) {
		if (mode == LockMode::none) {
			return true;
		}
		const std::thread::id self = std::this_thread::get_id();
		std::thread::id expected{};
		while (!owner_.compare_exchange_strong(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
			if (expected == self) {
				return false;
			}
			expected = std::thread::id();
			std::this_thread::yield();
		}
		return true;
	}
	void unlock(LockMode mode) {
		if (mode != LockMode::none) {
			owner_.store(std::thread::id(), std::memory_order_release);
		}
	}
	bool held_by_this_thread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
	std::atomic<std::thread::id> owner_{};
};

// Holds `lock` in `mode` for a scope; `held()` says whether it was granted.
template <typename Lock>
class BasicLockGuard {
public:
	BasicLockGuard(Lock &lock, LockMode mode) : lock_(lock), mode_(mode), held_(lock.lock(mode)) {}
	BasicLockGuard(const BasicLockGuard &) = delete;
	BasicLockGuard &operator=(const BasicLockGuard &) = delete;
	~BasicLockGuard() {
		if (held_) {
			lock_.unlock(mode_);
		}
	}
	bool held() const { return held_; }

private:
	Lock &lock_;
	LockMode mode_;
	bool held_;
};
using LockGuard = BasicLockGuard<RwLock>;

// A plain mutex that knows which thread holds it, so that code which may run
// on any thread (engine loggers, the crash path) can tell "held by me" from
// "held by another thread" and never wait on itself. The buffer's is taken for
// every record: a free one is taken with one compare-exchange and let go with
// one exchange, no call out. A thread that finds it held marks it contended and
// sleeps on the condition; only a release that finds the mark wakes anyone.
class OwnedMutex {
public:
	OwnedMutex() = default;
	OwnedMutex(const OwnedMutex &) = delete;
	OwnedMutex &operator=(const OwnedMutex &) = delete;

	void lock() {
		uint32_t expected = FREE;
		if (!state_.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed)) {
			lock_contended();
		}
		owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
	}
	bool try_lock() {
		uint32_t expected = FREE;
		if (!state_.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed)) {
			return false;
		}
		owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
		return true;
	}
	void unlock() {
		owner_.store(std::thread::id(), std::memory_order_relaxed);
		if (state_.exchange(FREE, std::memory_order_release) == CONTENDED) {
			wake_one();
		}
	}
	bool held_by_this_thread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
	static constexpr uint32_t FREE = 0;
	static constexpr uint32_t HELD = 1;
	static constexpr uint32_t CONTENDED = 2; // held, and a thread may be waiting for it

	void lock_contended();
	void wake_one();

	std::atomic<uint32_t> state_{FREE};
	std::atomic<std::thread::id> owner_{};
	// Only for waiting (not libstdc++'s atomic wait: it can miss a wake-up with MinGW's threads).
	std::mutex wait_mutex_;
	std::condition_variable freed_;
};

} // namespace gde
