// The key-value pairs attached to an entry.
#pragma once

#include <cstddef>
#include <cstdint>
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

	// Not defaulted: the room of the first pairs is left unmade until used.
	Attached() noexcept {}
	Attached(std::initializer_list<Pair> pairs);
	Attached(const Attached &other);
	Attached &operator=(const Attached &other);
	Attached(Attached &&other) noexcept { take(other); }
	Attached &operator=(Attached &&other) noexcept;
	~Attached() { clear(); }

	void insert_or_assign(std::string &&key, std::string &&value);
	bool empty() const { return size() == 0; }
	size_t size() const { return spilled() ? more_.size() : first_count_; }
	const Pair *begin() const { return spilled() ? more_.data() : first_; }
	const Pair *end() const { return begin() + size(); }
	bool operator==(const Attached &other) const;
	// A copy with each key and value passed through `shown`, pair for pair:
	// two keys that come out alike stay two pairs. For showing, not attaching.
	template <typename Shown>
	Attached transformed(Shown &&shown) const {
		Attached copy;
		for (const Pair &pair : *this) {
			copy.append(shown(pair.first), shown(pair.second));
		}
		return copy;
	}

private:
	static constexpr size_t INDEX_FROM = 16;
	// Most entries have a few pairs: that many are kept in the entry itself,
	// without an allocation; the next one moves them all to `more_`.
	static constexpr size_t FIRST_ROOM = 4;

	// `more_` holds the pairs once there are more than FIRST_ROOM; pairs are
	// never taken out, so it is empty until then.
	bool spilled() const { return !more_.empty(); }
	Pair *data() { return spilled() ? more_.data() : first_; }
	void append(std::string &&key, std::string &&value);
	void take(Attached &other) noexcept;
	void clear() noexcept;

	union {
		Pair first_[FIRST_ROOM];
	};
	uint8_t first_count_ = 0;
	std::vector<Pair> more_;
	// Key to place, once there are INDEX_FROM pairs; built again after a copy.
	std::unique_ptr<std::unordered_map<std::string, size_t>> index_;
};

} // namespace sorvic_logger::record
