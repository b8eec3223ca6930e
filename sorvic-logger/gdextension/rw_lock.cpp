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

bool RwLock::lock(LockMode mode) {
	if (mode == LockMode::none) {
		return true;
	}
	Hold *hold = find_hold(this);
	if (hold != nullptr) {
		if (mode == LockMode::shared && hold->shared > 0) {
			// Our own shared hold keeps writers out, so no need to wait.
			std::lock_guard guard(mutex_);
			++readers_;
			++hold->shared;
			return true;
		}
		return false;
	}
	hold = add_hold(this);
	if (hold == nullptr) {
		return false;
	}
	std::unique_lock guard(mutex_);
	if (mode == LockMode::shared) {
		changed_.wait(guard, [this] { return !writer_ && waiting_writers_ == 0; });
		++readers_;
		hold->shared = 1;
	} else {
		++waiting_writers_;
		changed_.wait(guard, [this] { return !writer_ && readers_ == 0; });
		--waiting_writers_;
		writer_ = true;
		hold->exclusive = true;
	}
	return true;
}

void RwLock::unlock(LockMode mode) {
	if (mode == LockMode::none) {
		return;
	}
	Hold *hold = find_hold(this);
	{
		std::lock_guard guard(mutex_);
		if (mode == LockMode::shared) {
			--readers_;
		} else {
			writer_ = false;
		}
	}
	changed_.notify_all();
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
