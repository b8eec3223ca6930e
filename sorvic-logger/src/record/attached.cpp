#include "record/attached.h"

#include <algorithm>
#include <new>

namespace sorvic_logger::record {

Attached::Attached(std::initializer_list<Pair> pairs) : Attached() {
	for (const Pair &pair : pairs) {
		insert_or_assign(std::string(pair.first), std::string(pair.second));
	}
}

// Delegating: should a copy throw, the pairs made so far are let go.
Attached::Attached(const Attached &other) : Attached() {
	if (other.spilled()) {
		more_ = other.more_;
		return;
	}
	for (const Pair &pair : other) {
		append(std::string(pair.first), std::string(pair.second));
	}
}

Attached &Attached::operator=(const Attached &other) {
	if (this != &other) {
		Attached copy(other);
		*this = std::move(copy);
	}
	return *this;
}

Attached &Attached::operator=(Attached &&other) noexcept {
	if (this != &other) {
		clear();
		take(other);
	}
	return *this;
}

bool Attached::operator==(const Attached &other) const {
	return std::equal(begin(), end(), other.begin(), other.end());
}

void Attached::take(Attached &other) noexcept {
	if (other.spilled()) {
		more_ = std::move(other.more_);
		other.more_.clear();
		index_ = std::move(other.index_);
		return;
	}
	for (uint8_t i = 0; i < other.first_count_; ++i) {
		new (&first_[i]) Pair(std::move(other.first_[i]));
	}
	first_count_ = other.first_count_;
	other.clear();
}

void Attached::clear() noexcept {
	std::destroy_n(first_, first_count_);
	first_count_ = 0;
	more_.clear();
	index_.reset();
}

void Attached::append(std::string &&key, std::string &&value) {
	if (spilled()) {
		more_.emplace_back(std::move(key), std::move(value));
		return;
	}
	if (first_count_ < FIRST_ROOM) {
		new (&first_[first_count_]) Pair(std::move(key), std::move(value));
		++first_count_;
		return;
	}
	// Room for all first, so that nothing below can throw once pairs move.
	std::vector<Pair> all;
	all.reserve(FIRST_ROOM * 2);
	for (Pair &pair : first_) {
		all.push_back(std::move(pair));
	}
	all.emplace_back(std::move(key), std::move(value));
	std::destroy_n(first_, first_count_);
	first_count_ = 0;
	more_ = std::move(all);
}

void Attached::insert_or_assign(std::string &&key, std::string &&value) {
	Pair *pairs = data();
	const size_t count = size();
	if (index_ == nullptr && count >= INDEX_FROM) {
		index_ = std::make_unique<std::unordered_map<std::string, size_t>>();
		index_->reserve(count * 2);
		for (size_t i = 0; i < count; ++i) {
			index_->emplace(pairs[i].first, i);
		}
	}
	if (index_ != nullptr) {
		const auto [place, added] = index_->try_emplace(key, count);
		if (!added) {
			pairs[place->second].second = std::move(value);
			return;
		}
	} else {
		for (size_t i = 0; i < count; ++i) {
			if (pairs[i].first == key) {
				pairs[i].second = std::move(value);
				return;
			}
		}
	}
	append(std::move(key), std::move(value));
}

} // namespace sorvic_logger::record
