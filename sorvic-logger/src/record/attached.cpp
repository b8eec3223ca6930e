/*
 * Keeps pairs in a vector and, past a few, finds keys through an index of their places in it,
 * which stay right because no pair is removed or moved to another place.
 */
#include "record/attached.h"

namespace sorvic_logger::record {

KeptRoom &Attached::first_room() {
	static KeptRoom room;
	return room;
}

Attached::Attached(std::initializer_list<Pair> pairs) {
	for (const Pair &pair : pairs) {
		insert_or_assign(std::string(pair.first), std::string(pair.second));
	}
}

Attached &Attached::operator=(const Attached &other) {
	if (this != &other) {
		pairs_ = other.pairs_;
		index_.reset();
	}
	return *this;
}

void Attached::insert_or_assign(std::string &&key, std::string &&value) {
	if (index_ == nullptr && pairs_.size() >= INDEX_FROM) {
		index_ = std::make_unique<std::unordered_map<std::string, size_t>>();
		index_->reserve(pairs_.size() * 2);
		for (size_t i = 0; i < pairs_.size(); ++i) {
			index_->emplace(pairs_[i].first, i);
		}
	}
	if (index_ != nullptr) {
		// try_emplace copies the key, so it can still be moved into pairs_ below.
		const auto [place, added] = index_->try_emplace(key, pairs_.size());
		if (!added) {
			pairs_[place->second].second = std::move(value);
			return;
		}
	} else {
		for (Pair &pair : pairs_) {
			if (pair.first == key) {
				pair.second = std::move(value);
				return;
			}
		}
	}
	// Exactly FIRST_ROOM, the one size the allocator takes from the kept room.
	if (pairs_.empty()) {
		pairs_.reserve(FIRST_ROOM);
	}
	pairs_.emplace_back(std::move(key), std::move(value));
}

} // namespace sorvic_logger::record
