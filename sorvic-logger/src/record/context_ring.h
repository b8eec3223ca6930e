// The context ring: the records of the most recent entries, those the gates
// stopped included, kept in memory so that an error brings along what led up
// to it. An entry the gates let through takes its place among the recent ones
// but keeps nothing: its record went to the buffer, and is never written twice.
#pragma once

#include "record/entry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvic_logger::record {

// Where a kept record belongs among the buffered lines: the buffer's generation
// (one per batch taken from it) and the buffer's length in bytes when it came.
struct BufferPlace {
	uint64_t generation = 0;
	size_t offset = 0;
};

class ContextRing {
public:
	size_t capacity() const { return capacity_; }
	// Entries among the recent ones, kept or passed.
	size_t size() const { return count_; }
	// Kept records not yet written.
	size_t waiting() const { return waiting_; }

	// Keeps the most recent entries that fit; 0 lets every record go.
	void resize(size_t capacity);
	// An entry the gates stopped: its record, marked as context, is swapped in;
	// `record` comes back holding whatever the ring let go, for the caller to
	// free once it no longer holds its lock.
	void keep(JsonLogEntry &record, BufferPlace place);
	// An entry the gates let through.
	void pass();

	// Puts the waiting records' lines into `text`, the buffered lines of
	// generation `generation`, each where its entry came (one kept in an earlier
	// generation goes before them all), and their JSON texts, without the line
	// feed, into `texts` when given; `text` may be null. They count as written
	// from then on. Returns how many there were.
	size_t bring_into(std::string *text, uint64_t generation, std::vector<std::string> *texts);

private:
	struct Slot {
		JsonLogEntry record;
		BufferPlace place;
		bool waiting = false;
	};
	// The slot the next entry goes to, the oldest one given up when the ring is full.
	Slot &next_slot();

	// Filled up to capacity_ as entries come; the oldest at first_.
	std::vector<Slot> slots_;
	size_t capacity_ = 0;
	size_t first_ = 0;
	size_t count_ = 0;
	size_t waiting_ = 0;
};

} // namespace sorvic_logger::record
