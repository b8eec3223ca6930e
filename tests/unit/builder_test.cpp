// The pending entry. No "Log" singleton exists here, so releasing an entry
// drops it without touching an engine.
#include "pipeline/builder.h"
#include "record/kept_room.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

namespace {

using sorvic_logger::pipeline::LogBuilder;
using sorvic_logger::record::Attached;
using sorvic_logger::record::Level;

TEST(PendingEntry, FromTagHasNoLevelMessageOrPairs) {
	const LogBuilder entry("Player");
	EXPECT_EQ(entry.tag(), "Player");
	EXPECT_FALSE(entry.level().has_value());
	EXPECT_FALSE(entry.message().has_value());
	EXPECT_TRUE(entry.attached().empty());
}

TEST(PendingEntry, WithLevelHasLevelAndMessage) {
	const LogBuilder entry("Player", Level::ERROR, "Died");
	EXPECT_EQ(entry.level(), Level::ERROR);
	EXPECT_EQ(entry.message(), "Died");
}

TEST(PendingEntry, AttachReplacesAnEqualKeyAndChains) {
	LogBuilder entry("Net");
	LogBuilder &chained = entry.attach("port", "80").attach("host", "a").attach("port", "8080");
	EXPECT_EQ(&chained, &entry);
	EXPECT_EQ(entry.attached(), (Attached{{"port", "8080"}, {"host", "a"}}));
}

// In attach order, whether the keys are found by a look along them or, past
// a few, through their index: an equal key keeps its first place either way.
TEST(PendingEntry, PairsStayInAttachOrderFewOrMany) {
	for (const size_t count : {size_t(4), size_t(6), size_t(40), size_t(100000)}) {
		SCOPED_TRACE(count);
		LogBuilder entry("Net");
		// Keys in an order no sorting or hashing would give: the count down, then up.
		const auto key = [count](size_t i) { return std::to_string(i % 2 == 0 ? count - i : i); };
		for (size_t i = 0; i < count; ++i) {
			entry.attach(key(i), "first");
		}
		for (size_t i = 0; i < count; i += 2) {
			entry.attach(key(i), "second");
		}
		ASSERT_EQ(entry.attached().size(), count);
		size_t i = 0;
		for (const auto &[k, value] : entry.attached()) {
			ASSERT_EQ(k, key(i));
			ASSERT_EQ(value, i % 2 == 0 ? "second" : "first");
			++i;
		}
		// A copy finds its keys again.
		Attached copy = entry.attached();
		copy.insert_or_assign(key(1), "third");
		EXPECT_EQ(copy.size(), count);
		EXPECT_EQ(copy.begin()[1].second, "third");
	}
}

// Copies and moves keep every pair, whether the pairs fill their first room,
// grow past it, or pass the index's start; a moved-from set is empty and takes
// pairs again. Keys and values too long to sit inside a string of their own.
TEST(PendingEntry, PairsSurviveCopyAndMoveAtEverySize) {
	for (const size_t count : {size_t(0), size_t(1), size_t(4), size_t(5), size_t(17)}) {
		SCOPED_TRACE(count);
		Attached pairs;
		for (size_t i = 0; i < count; ++i) {
			pairs.insert_or_assign(std::string(40, char('a' + i)), std::string(30, char('A' + i)));
		}
		const Attached copy = pairs;
		EXPECT_EQ(copy, pairs);
		Attached assigned{{"old", "pair"}};
		assigned = copy;
		EXPECT_EQ(assigned, pairs);

		Attached moved(std::move(assigned));
		EXPECT_EQ(moved, pairs);
		EXPECT_TRUE(assigned.empty()); // NOLINT(bugprone-use-after-move)
		Attached move_assigned{{"old", "pair"}};
		move_assigned = std::move(moved);
		EXPECT_EQ(move_assigned, pairs);
		EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)

		moved.insert_or_assign("again", "1");
		EXPECT_EQ(moved, (Attached{{"again", "1"}}));
		// The moved set still replaces by key: the first key, found in its place.
		if (count > 0) {
			move_assigned.insert_or_assign(std::string(40, 'a'), "new");
			EXPECT_EQ(move_assigned.size(), count);
			EXPECT_EQ(move_assigned.begin()->second, "new");
		}
	}
}

TEST(PendingEntry, SecondLevelWinsAndPairsStay) {
	LogBuilder entry("Net");
	entry.attach("port", "8080");
	entry.set_level(Level::INFO, "first");
	entry.set_level(Level::WARNING, "second");
	EXPECT_EQ(entry.level(), Level::WARNING);
	EXPECT_EQ(entry.message(), "second");
	EXPECT_EQ(entry.tag(), "Net");
	EXPECT_EQ(entry.attached(), (Attached{{"port", "8080"}}));
}

// The moved-from entry must hold no level, or its release would hand the same
// entry over a second time.
TEST(PendingEntry, MoveCarriesEverythingAndLeavesNoLevel) {
	const auto filled = [] {
		LogBuilder entry("Net", Level::FATAL, "down");
		entry.attach("port", "8080");
		return entry;
	};
	const auto expect_filled = [](const LogBuilder &entry) {
		EXPECT_EQ(entry.tag(), "Net");
		EXPECT_EQ(entry.level(), Level::FATAL);
		EXPECT_EQ(entry.message(), "down");
		EXPECT_EQ(entry.attached(), (Attached{{"port", "8080"}}));
	};

	LogBuilder source = filled();
	const LogBuilder constructed(std::move(source));
	expect_filled(constructed);
	EXPECT_FALSE(source.level().has_value()); // NOLINT(bugprone-use-after-move)

	LogBuilder assign_source = filled();
	LogBuilder assigned("Other", Level::INFO, "replaced");
	assigned = std::move(assign_source);
	expect_filled(assigned);
	EXPECT_FALSE(assign_source.level().has_value()); // NOLINT(bugprone-use-after-move)
}

TEST(PendingEntry, TakeLevelEmptiesIt) {
	LogBuilder entry("Net", Level::INFO, "up");
	EXPECT_EQ(entry.take_level(), Level::INFO);
	EXPECT_FALSE(entry.level().has_value());
}

// While open, a block given back is the next one taken: the opening thread's
// own, and one that other threads share. Closing lets every kept block go
// (the leak check of the sanitized build sees one that stays).
TEST(KeptRoom, HandsBackTheLastBlockWhileOpen) {
	constexpr size_t SIZE = 256;
	sorvic_logger::record::KeptRoom room;
	room.open();
	void *own = room.take(SIZE);
	room.give(own);
	EXPECT_EQ(room.take(SIZE), own);
	std::thread([&room] {
		void *shared = room.take(SIZE);
		room.give(shared);
		EXPECT_EQ(room.take(SIZE), shared);
		room.give(shared);
	}).join();
	room.give(own);
	room.close();
	// Closed, a block given back goes to the allocator.
	room.give(room.take(SIZE));
}

} // namespace
