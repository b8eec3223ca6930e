#include "gdextension/core/rw_lock.h"

#include <algorithm>
#include <new>

namespace gde {

namespace {

// What the current thread holds, per lock. Trivially destructible on purpose:
// a thread-local with a destructor would keep the library from unloading. The
// table lives inline; deeper nesting moves it to the heap, and it comes back
// (freeing the heap copy) once the nesting unwinds, which holds are scoped to.
struct Hold {
	const RwLock *lock;
	uint32_t shared;
	bool exclusive;
};

constexpr size_t INLINE_HOLDS = 16;

struct HoldTable {
	Hold inline_holds[INLINE_HOLDS];
	Hold *heap;
	size_t capacity;
	size_t count;

	Hold *data() { return heap != nullptr ? heap : inline_holds; }
};

thread_local HoldTable this_thread_table{{}, nullptr, INLINE_HOLDS, 0};

HoldTable &this_thread_holds() {
	return this_thread_table;
}

// The helpers take the table from the caller, which looks up the thread-local
// once: in a loaded library each lookup is a call.
Hold *find_hold(HoldTable &holds, const RwLock *lock) {
	Hold *data = holds.data();
	for (size_t i = 0; i < holds.count; ++i) {
		if (data[i].lock == lock) {
			return &data[i];
		}
	}
	return nullptr;
}

// Null only when the table can't grow (out of memory).
Hold *add_hold(HoldTable &holds, const RwLock *lock) {
	if (holds.count == holds.capacity) {
		const size_t capacity = holds.capacity * 2;
		Hold *grown = new (std::nothrow) Hold[capacity];
		if (grown == nullptr) {
			return nullptr;
		}
		std::copy_n(holds.data(), holds.count, grown);
		delete[] holds.heap;
		holds.heap = grown;
		holds.capacity = capacity;
	}
	Hold *data = holds.data();
	data[holds.count] = Hold{lock, 0, false};
	return &data[holds.count++];
}

void drop_hold_if_empty(HoldTable &holds, Hold *hold) {
	if (hold->shared != 0 || hold->exclusive) {
		return;
	}
	*hold = holds.data()[--holds.count];
	if (holds.heap != nullptr && holds.count <= INLINE_HOLDS) {
		std::copy_n(holds.heap, holds.count, holds.inline_holds);
		delete[] holds.heap;
		holds.heap = nullptr;
		holds.capacity = INLINE_HOLDS;
	}
}

} // namespace

bool RwLock::try_shared() {
	uint32_t state = state_.load(std::memory_order_relaxed);
	while ((state & (WRITER | WRITER_WAITING)) == 0) {
		if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
			return true;
		}
	}
	return false;
}

bool RwLock::lock(LockMode mode) {
	return acquire(mode, true);
}

bool RwLock::try_lock(LockMode mode) {
	return acquire(mode, false);
}

bool RwLock::held_by_this_thread() const {
	// A free lock is held by no one, this thread included (its own hold would
	// show in the word): no need to look up the thread's holds.
	if (state_.load(std::memory_order_relaxed) == 0) {
		return false;
	}
	return find_hold(this_thread_holds(), this) != nullptr;
}

bool RwLock::acquire(LockMode mode, bool wait) {
	if (mode == LockMode::none) {
		return true;
	}
	HoldTable &holds = this_thread_holds();
	Hold *hold = find_hold(holds, this);
	if (hold != nullptr) {
		if (mode == LockMode::shared && hold->shared > 0) {
			// Our own shared hold keeps writers out, so no need to wait.
			state_.fetch_add(1, std::memory_order_acquire);
			++hold->shared;
			return true;
		}
		return false;
	}
	hold = add_hold(holds, this);
	if (hold == nullptr) {
		return false;
	}
	if (mode == LockMode::shared) {
		if (!try_shared()) {
			if (!wait) {
				drop_hold_if_empty(holds, hold);
				return false;
			}
			std::unique_lock guard(mutex_);
			// Marked before the last look, so that a writer leaving after it
			// takes the mutex and wakes us.
			while (state_.fetch_or(READER_WAITING), !try_shared()) {
				changed_.wait(guard);
			}
		}
		hold->shared = 1;
		return true;
	}
	uint32_t free_state = 0;
	if (state_.compare_exchange_strong(free_state, WRITER, std::memory_order_acquire, std::memory_order_relaxed)) {
		hold->exclusive = true;
		return true;
	}
	std::unique_lock guard(mutex_);
	if (!wait) {
		// Free only with no reader, no writer and none waiting.
		free_state = 0;
		if (!state_.compare_exchange_strong(free_state, WRITER)) {
			drop_hold_if_empty(holds, hold);
			return false;
		}
		hold->exclusive = true;
		return true;
	}
	++waiting_writers_;
	state_.fetch_or(WRITER_WAITING);
	// No reader enters while WRITER_WAITING is set, except one already inside.
	changed_.wait(guard, [this] { return (state_.load() & (WRITER | READERS)) == 0; });
	--waiting_writers_;
	// Readers that wait stay marked, so that our leaving wakes them.
	state_.store(WRITER | (waiting_writers_ > 0 ? WRITER_WAITING : 0) | (state_.load() & READER_WAITING));
	hold->exclusive = true;
	return true;
}

void RwLock::unlock(LockMode mode) {
	if (mode == LockMode::none) {
		return;
	}
	HoldTable &holds = this_thread_holds();
	Hold *hold = find_hold(holds, this);
	if (mode == LockMode::shared) {
		const uint32_t left = state_.fetch_sub(1, std::memory_order_release) - 1;
		// The last reader out lets a waiting writer in; taking the mutex first
		// means the writer is either asleep on the condition or yet to look.
		if ((left & WRITER_WAITING) != 0 && (left & READERS) == 0) {
			{ std::lock_guard guard(mutex_); }
			changed_.notify_all();
		}
	} else {
		// No one waits: the word alone.
		uint32_t held = WRITER;
		if (!state_.compare_exchange_strong(held, 0, std::memory_order_release, std::memory_order_relaxed)) {
			{
				std::lock_guard guard(mutex_);
				state_.store(waiting_writers_ > 0 ? WRITER_WAITING : 0);
			}
			changed_.notify_all();
		}
	}
	if (hold != nullptr) {
		if (mode == LockMode::shared) {
			--hold->shared;
		} else {
			hold->exclusive = false;
		}
		drop_hold_if_empty(holds, hold);
	}
}

void OwnedMutex::lock_contended() {
	// The mark is set under wait_mutex_, which the wait lets go only once it
	// sleeps: a release that sees the mark can't wake before the waiter sleeps.
	// Taken as contended, as the taker can't know whether others still wait:
	// its own release then wakes one, at worst for nothing.
	std::unique_lock guard(wait_mutex_);
	while (state_.exchange(CONTENDED, std::memory_order_acquire) != FREE) {
		freed_.wait(guard);
	}
}

void OwnedMutex::wake_one() {
	// Through the waiters' mutex: the waiter that set the mark is asleep by then.
	{ const std::lock_guard guard(wait_mutex_); }
	freed_.notify_one();
}

} // namespace gde
