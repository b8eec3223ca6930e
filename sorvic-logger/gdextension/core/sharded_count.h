#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace gde {

// A count of work under way that many threads change at once, kept in shards
// of a cache line each so that threads don't all write one line. The shard is
// picked by the caller's stack, which is its own thread's. Work leaves on the
// shard it entered, so a shard is never zero while work it counts is under way.
class ShardedCount {
public:
	using Shard = std::atomic<int>;

	Shard &enter() {
		const int here = 0;
		Shard &shard = shards_[index_of(&here)].count;
		shard.fetch_add(1);
		return shard;
	}

	static void leave(Shard &shard) { shard.fetch_sub(1); }

	// Returns once each shard has been seen at zero. Work entering a shard
	// after that must see what the waiter changed before waiting, and back out.
	void wait_for_zero() const {
		for (const Padded &shard : shards_) {
			while (shard.count.load() != 0) {
				std::this_thread::yield();
			}
		}
	}

private:
	static constexpr size_t SHARDS = 16;
	static constexpr int SHARD_BITS = 4;
	static_assert(size_t(1) << SHARD_BITS == SHARDS);

	struct alignas(64) Padded {
		Shard count{0};
	};

	// Thread stacks lie at least 64 KiB apart; the multiply spreads their numbers.
	static size_t index_of(const void *stack) {
		return size_t(((uint64_t(uintptr_t(stack)) >> 16) * 0x9E3779B97F4A7C15ULL) >> (64 - SHARD_BITS));
	}

	Padded shards_[SHARDS];
};

} // namespace gde
