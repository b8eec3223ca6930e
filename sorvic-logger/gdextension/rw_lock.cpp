#include "rw_lock.h"

#include <array>

namespace gde {

namespace {

// What the current thread holds, per lock. Trivially destructible on purpose:
// a thread-local with a destructor would keep the library from unloading.
struct Hold {
	const RwLock *lock;
	uint32_t shared;
	bool exclusive;
};

constexpr size_t MAX_HOLDS = 16;
thread_local std::array<Hold, MAX_HOLDS> holds{};
thread_local size_t hold_count = 0;

Hold *find_hold(const RwLock *lock) {
	for (size_t i = 0; i < hold_count; ++i) {
		if (holds[i].lock == lock) {
			return &holds[i];
		}
	}
	return nullptr;
}

Hold *add_hold(const RwLock *lock) {
	if (hold_count == MAX_HOLDS) {
		return nullptr;
	}
	holds[hold_count] = Hold{lock, 0, false};
	return &holds[hold_count++];
}

void drop_hold_if_empty(Hold *hold) {
	if (hold->shared == 0 && !hold->exclusive) {
		*hold = holds[--hold_count];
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
	if (mode == LockMode::none) {
		return true;
	}
	Hold *hold = find_hold(this);
	if (hold != nullptr) {
		if (mode == LockMode::shared && hold->shared > 0) {
			// Our own shared hold keeps writers out, so no need to wait.
			state_.fetch_add(1, std::memory_order_acquire);
			++hold->shared;
			return true;
		}
		return false;
	}
	hold = add_hold(this);
	if (hold == nullptr) {
		return false;
	}
	if (mode == LockMode::shared) {
		if (!try_shared()) {
			std::unique_lock guard(mutex_);
			changed_.wait(guard, [this] { return try_shared(); });
		}
		hold->shared = 1;
		return true;
	}
	std::unique_lock guard(mutex_);
	++waiting_writers_;
	state_.fetch_or(WRITER_WAITING);
	// No reader enters while WRITER_WAITING is set, except one already inside.
	changed_.wait(guard, [this] { return (state_.load() & (WRITER | READERS)) == 0; });
	--waiting_writers_;
	state_.store(WRITER | (waiting_writers_ > 0 ? WRITER_WAITING : 0));
	hold->exclusive = true;
	return true;
}

void RwLock::unlock(LockMode mode) {
	if (mode == LockMode::none) {
		return;
	}
	Hold *hold = find_hold(this);
	if (mode == LockMode::shared) {
		const uint32_t left = state_.fetch_sub(1, std::memory_order_release) - 1;
		// The last reader out lets a waiting writer in; taking the mutex first
		// means the writer is either asleep on the condition or yet to look.
		if ((left & WRITER_WAITING) != 0 && (left & READERS) == 0) {
			{ std::lock_guard guard(mutex_); }
			changed_.notify_all();
		}
	} else {
		{
			std::lock_guard guard(mutex_);
			state_.store(waiting_writers_ > 0 ? WRITER_WAITING : 0);
		}
		changed_.notify_all();
	}
	if (hold != nullptr) {
		if (mode == LockMode::shared) {
			--hold->shared;
		} else {
			hold->exclusive = false;
		}
		drop_hold_if_empty(hold);
	}
}

} // namespace gde
