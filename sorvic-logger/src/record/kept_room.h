// A block of memory kept for the next allocation of the same size: objects
// made and freed one after another (a script's entries) then skip the
// allocator. Kept only while open (from the library's start to its end); the
// thread that opened it has a block of its own, which only it takes and fills,
// with plain loads and stores; the others share one, an atomic change each way.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>
#include <utility>

namespace sorvic_logger::record {

// Every block given back to one KeptRoom has the same size.
class KeptRoom {
public:
	void *take(size_t size) {
		if (on_own_thread()) {
			if (void *room = std::exchange(own_, nullptr)) {
				return room;
			}
			return ::operator new(size);
		}
		void *room = shared_.load(std::memory_order_relaxed);
		if (room != nullptr && room != closed() &&
		        shared_.compare_exchange_strong(room, nullptr, std::memory_order_acquire, std::memory_order_relaxed)) {
			return room;
		}
		return ::operator new(size);
	}

	void give(void *room) noexcept {
		if (on_own_thread()) {
			if (own_open_ && own_ == nullptr) {
				own_ = room;
			} else {
				::operator delete(room);
			}
			return;
		}
		void *none = nullptr;
		if (!shared_.compare_exchange_strong(none, room, std::memory_order_release, std::memory_order_relaxed)) {
			::operator delete(room);
		}
	}

	// On the thread whose block is its own.
	void open() {
		thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
		own_open_ = true;
		void *was_closed = closed();
		shared_.compare_exchange_strong(was_closed, nullptr);
	}

	// On the thread that opened it: its own block is its alone. Every block is
	// let go; from here on each goes back to the allocator.
	void close() {
		own_open_ = false;
		::operator delete(std::exchange(own_, nullptr));
		void *room = shared_.exchange(closed());
		if (room != nullptr && room != closed()) {
			::operator delete(room);
		}
	}

private:
	bool on_own_thread() const { return thread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
	// Marks the shared block while closed: nothing is kept in it.
	void *closed() { return &closed_mark_; }

	std::atomic<void *> shared_{&closed_mark_};
	std::atomic<std::thread::id> thread_{};
	void *own_ = nullptr;
	bool own_open_ = false;
	char closed_mark_ = 0;
};

} // namespace sorvic_logger::record
