/*
 * Holds recent log entries in a circular vector and, on request, merges the unwritten ones into
 * the buffered lines. Stopped and passed entries both claim a slot the same way, the oldest giving
 * way when the ring is full. waiting_ has to equal the number of slots marked waiting, because the
 * merge stops once it reaches zero.
 */
#include "record/context_ring.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sorvic_logger::record {

void ContextRing::resize(size_t capacity) {
	if (capacity == capacity_) {
		return;
	}
	const size_t kept = std::min(count_, capacity);
	std::vector<Slot> slots;
	slots.reserve(kept);
	waiting_ = 0;
	// Skips the oldest entries: with 5 held and room for 3, i runs from 2 to 4. An empty ring
	// skips the loop, so there is no modulo by zero slots.
	for (size_t i = count_ - kept; i < count_; ++i) {
		Slot &slot = slots_[(first_ + i) % slots_.size()];
		waiting_ += slot.waiting ? 1 : 0;
		slots.push_back(std::move(slot));
	}
	slots_.swap(slots);
	capacity_ = capacity;
	first_ = 0;
	count_ = kept;
}

ContextRing::Slot &ContextRing::next_slot() {
	if (count_ < capacity_) {
		// Not full: first_ is 0 and the slots in use are the first count_.
		if (count_ == slots_.size()) {
			slots_.emplace_back();
		}
		return slots_[count_++];
	}
	Slot &oldest = slots_[first_];
	first_ = (first_ + 1) % capacity_;
	if (oldest.waiting) {
		oldest.waiting = false;
		--waiting_;
	}
	return oldest;
}

void ContextRing::keep(JsonLogEntry &record, BufferPlace place) {
	if (capacity_ == 0) {
		return;
	}
	Slot &slot = next_slot();
	record.context = true;
	std::swap(slot.record, record);
	slot.place = place;
	slot.waiting = true;
	++waiting_;
}

void ContextRing::pass() {
	if (capacity_ > 0) {
		// The slot may still hold an old record, no longer waiting, until a later keep swaps it
		// out.
		next_slot();
	}
}

size_t ContextRing::bring_into(std::string *text, uint64_t generation, std::vector<std::string> *texts) {
	if (waiting_ == 0) {
		return 0;
	}
	const std::string_view batch = text != nullptr ? std::string_view(*text) : std::string_view();
	std::string made; // the text again, with the records in it
	size_t taken = 0; // of the batch
	size_t brought = 0;
	for (size_t i = 0; i < count_ && waiting_ > 0; ++i) {
		Slot &slot = slots_[(first_ + i) % slots_.size()];
		if (!slot.waiting) {
			continue;
		}
		// With 100 buffered bytes and offsets 40 and 70, the result is 40 bytes, a record, 30
		// bytes, a record, 30 bytes.
		const size_t at = slot.place.generation == generation ? std::min(slot.place.offset, batch.size()) : 0;
		if (at > taken) {
			made.append(batch.substr(taken, at - taken));
			taken = at;
		}
		with_json_line(slot.record, [&](std::string_view line) {
			if (text != nullptr) {
				made.append(line);
			}
			if (texts != nullptr) {
				texts->emplace_back(line.substr(0, line.size() - 1));
			}
		});
		slot.waiting = false;
		--waiting_;
		++brought;
	}
	if (text != nullptr) {
		made.append(batch.substr(taken));
		text->swap(made);
	}
	return brought;
}

} // namespace sorvic_logger::record
