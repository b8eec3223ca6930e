// The context ring: which records it keeps, where their lines go among the
// buffered ones, and that each is written once.
#include "record/context_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using sorvic_logger::record::BufferPlace;
using sorvic_logger::record::ContextRing;
using sorvic_logger::record::JsonLogEntry;

constexpr std::string_view CONTEXT_END = ",\"context\":true}\n";

void keep(ContextRing &ring, std::string message, BufferPlace place = {}) {
	JsonLogEntry record{"2025-03-14T09:26:53Z", "Game", "INFO", std::move(message), 1, std::nullopt};
	ring.keep(record, place);
}

// The text bring_into makes of `batch`: a context line as "*<message>", each
// line of the batch as it is. A context line must end with the mark, and the
// texts handed out beside are those lines.
std::vector<std::string> written(ContextRing &ring, std::string_view batch = "", uint64_t generation = 0) {
	std::string text(batch);
	std::vector<std::string> texts;
	const size_t brought = ring.bring_into(&text, generation, &texts);
	EXPECT_EQ(brought, texts.size());
	std::vector<std::string> lines;
	size_t next_text = 0;
	for (std::string_view rest = text; !rest.empty();) {
		const std::string_view line = rest.substr(0, rest.find('\n') + 1);
		rest.remove_prefix(line.size());
		if (!line.starts_with("{")) {
			lines.emplace_back(line.substr(0, line.size() - 1));
			continue;
		}
		EXPECT_TRUE(line.ends_with(CONTEXT_END)) << line;
		EXPECT_TRUE(next_text < texts.size() && std::string(line) == texts[next_text++] + "\n") << line;
		const size_t start = line.find("\"message\":\"") + 11;
		std::string shown = "*";
		shown.append(line.substr(start, line.find('"', start) - start));
		lines.push_back(std::move(shown));
	}
	return lines;
}

using Lines = std::vector<std::string>;

TEST(ContextRing, KeepsTheMostRecentInOrderAndHandsBackWhatItLetGo) {
	ContextRing ring;
	ring.resize(3);
	for (const char *message : {"a", "b", "c"}) {
		keep(ring, message);
	}
	JsonLogEntry record{"", "", "INFO", "d", 1, std::nullopt};
	ring.keep(record, {});
	EXPECT_EQ(record.message, "a"); // to be freed by the caller, outside its lock
	EXPECT_EQ(ring.size(), 3u);
	EXPECT_EQ(ring.waiting(), 3u);
	EXPECT_EQ(written(ring), (Lines{"*b", "*c", "*d"}));
}

TEST(ContextRing, AnEntryThatPassedTakesAPlaceAndIsNeverWritten) {
	ContextRing ring;
	ring.resize(3);
	keep(ring, "a");
	ring.pass();
	keep(ring, "c");
	keep(ring, "d"); // "a" goes: the ring holds the last three entries
	EXPECT_EQ(ring.waiting(), 2u);
	EXPECT_EQ(written(ring), (Lines{"*c", "*d"}));
}

TEST(ContextRing, WithoutATextOnlyTheRecordsAreHandedOut) {
	ContextRing ring;
	ring.resize(2);
	keep(ring, "a");
	std::vector<std::string> texts;
	EXPECT_EQ(ring.bring_into(nullptr, 0, &texts), 1u);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_TRUE(texts[0].ends_with(",\"context\":true}")) << texts[0];
	EXPECT_EQ(ring.waiting(), 0u);
}

TEST(ContextRing, EachRecordIsWrittenOnce) {
	ContextRing ring;
	ring.resize(4);
	keep(ring, "a");
	EXPECT_EQ(written(ring, "P\n"), (Lines{"*a", "P"}));
	EXPECT_EQ(ring.waiting(), 0u);
	EXPECT_EQ(written(ring, "Q\n"), (Lines{"Q"}));
	keep(ring, "b");
	EXPECT_EQ(written(ring), (Lines{"*b"}));
}

TEST(ContextRing, LinesGoWhereTheirEntriesCameAmongTheBufferedOnes) {
	const std::string batch = "P1\nP2\n";
	const struct {
		const char *name;
		std::vector<std::pair<std::string, BufferPlace>> kept;
		Lines expected;
	} cases[] = {
	        {"between and around", {{"x", {5, 0}}, {"y", {5, 3}}, {"z", {5, 6}}}, {"*x", "P1", "*y", "P2", "*z"}},
	        {"several in one place", {{"x", {5, 3}}, {"y", {5, 3}}}, {"P1", "*x", "*y", "P2"}},
	        // Kept before the batch was the buffer: ahead of all of it.
	        {"earlier generation", {{"old", {4, 6}}, {"new", {5, 3}}}, {"*old", "P1", "*new", "P2"}},
	        {"at the start", {{"x", {5, 0}}}, {"*x", "P1", "P2"}},
	};
	for (const auto &c : cases) {
		ContextRing ring;
		ring.resize(8);
		for (const auto &[message, place] : c.kept) {
			keep(ring, message, place);
		}
		EXPECT_EQ(written(ring, batch, 5), c.expected) << c.name;
	}
	ContextRing empty;
	empty.resize(2);
	EXPECT_EQ(written(empty, batch, 5), (Lines{"P1", "P2"})) << "nothing kept: the batch as it is";
}

TEST(ContextRing, ResizedWhileInUseKeepsTheMostRecent) {
	ContextRing ring;
	ring.resize(5);
	for (const char *message : {"a", "b", "c", "d", "e", "f", "g"}) { // full, and wrapped
		keep(ring, message);
	}
	ring.resize(3);
	EXPECT_EQ(ring.waiting(), 3u);
	keep(ring, "h");
	EXPECT_EQ(written(ring), (Lines{"*f", "*g", "*h"}));

	for (const char *message : {"i", "j"}) {
		keep(ring, message);
	}
	ring.pass();
	ring.resize(6); // larger: everything stays, and there is room for more
	for (const char *message : {"k", "l", "m"}) {
		keep(ring, message);
	}
	EXPECT_EQ(ring.size(), 6u);
	EXPECT_EQ(written(ring), (Lines{"*i", "*j", "*k", "*l", "*m"}));

	keep(ring, "n");
	ring.resize(0);
	keep(ring, "o");
	ring.pass();
	EXPECT_EQ(ring.size(), 0u);
	EXPECT_EQ(ring.waiting(), 0u);
	EXPECT_EQ(written(ring, "P\n"), (Lines{"P"}));
}

} // namespace
