// The pending entry. No "Log" singleton exists here, so releasing an entry
// drops it without touching an engine.
#include "builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using sorvic_logger::builder::LogBuilder;
using sorvic_logger::entry::Attached;
using sorvic_logger::level::Level;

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

} // namespace
