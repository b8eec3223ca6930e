// The key-value pairs attached to an entry.
#pragma once

#include "record/kept_room.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorvic_logger::record {

// The pairs of an entry in the order they were attached; an equal key
// replaces the value in its first place. A few pairs are found by a look
// along them; past that many, an index of the keys is built, so that even
// a hundred thousand stay quick to attach.
class Attached {
public:
	using Pair = std::pair<std::string, std::string>;
	// Room made at the first pair: most entries have a few.
	static constexpr size_t FIRST_ROOM = 4;

	// The room of the first pairs comes from a room kept for it (first_room()).
	template <typename T>
	struct Allocator {
		using value_type = T;
		Allocator() = default;
		template <typename U>
		Allocator(const Allocator<U> &) {}
		T *allocate(size_t count) {
			return static_cast<T *>(
			        count == FIRST_ROOM ? first_room().take(count * sizeof(T)) : ::operator new(count * sizeof(T)));
		}
		void deallocate(T *room, size_t count) noexcept {
			if (count == FIRST_ROOM) {
				first_room().give(room);
			} else {
				::operator delete(room);
			}
		}
		bool operator==(const Allocator &) const = default;
	};
	using Pairs = std::vector<Pair, Allocator<Pair>>;

	// The kept room of the first pairs, opened and closed with the library.
	static KeptRoom &first_room();

	Attached() = default;
	Attached(std::initializer_list<Pair> pairs);
	Attached(const Attached &other) : pairs_(other.pairs_) {}
	Attached &operator=(const Attached &other);
	Attached(Attached &&other) noexcept = default;
	Attached &operator=(Attached &&other) noexcept = default;

	void insert_or_assign(std::string &&key, std::string &&value);
	bool empty() const { return pairs_.empty(); }
	size_t size() const { return pairs_.size(); }
	Pairs::const_iterator begin() const { return pairs_.begin(); }
	Pairs::const_iterator end() const { return pairs_.end(); }
	bool operator==(const Attached &other) const { return pairs_ == other.pairs_; }
	// A copy with each key and value passed through `shown`, pair for pair:
	// two keys that come out alike stay two pairs. For showing, not attaching.
	template <typename Shown>
	Attached transformed(Shown &&shown) const {
		Attached copy;
		copy.pairs_.reserve(pairs_.size());
		for (const Pair &pair : pairs_) {
			copy.pairs_.emplace_back(shown(pair.first), shown(pair.second));
		}
		return copy;
	}

private:
	static constexpr size_t INDEX_FROM = 16;

	Pairs pairs_;
	// Key to place, once there are INDEX_FROM pairs; built again after a copy.
	std::unique_ptr<std::unordered_map<std::string, size_t>> index_;
};

} // namespace sorvic_logger::record
