// The names of a log path's rotated files, and what a rotation renames and removes.
#include "output/file_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace sorvic_logger::output;

// The number goes before the last extension of the file's own name, or at the end if there is
// none. The last line shows that a backslash ends a folder's name too.
TEST(FileNames, RotatedNamesAndTheirNumbers) {
	EXPECT_EQ(rotated_name("user://logs/game.jsonl", 17), "user://logs/game.17.jsonl");
	EXPECT_EQ(rotated_name("user://logs/game-2.jsonl", 3), "user://logs/game-2.3.jsonl");
	EXPECT_EQ(rotated_name("/srv/game", 1), "/srv/game.1");
	EXPECT_EQ(rotated_name("C:\\logs.d\\game", 2), "C:\\logs.d\\game.2") << "no extension, a dot in the folder";
	struct Case {
		const char *name;
		const char *log_name;
		// 0 stands for "not a rotated file", which is free for that use because rotated files
		// count from 1.
		int64_t number;
	};
	// Eighteen digits are the most accepted: nineteen give 0, although 10^18 would still fit in an
	// int64_t. A leading zero is refused, so "game.01.jsonl" cannot pass for a second file number
	// 1.
	const Case cases[] = {
	        {"game.1.jsonl", "game.jsonl", 1},
	        {"game.230.jsonl", "game.jsonl", 230},
	        {"game.999999999999999999.jsonl", "game.jsonl", 999999999999999999},
	        {"game-2.4.jsonl", "game-2.jsonl", 4},
	        {"game.3", "game", 3},
	        {"my.game.5.log", "my.game.log", 5},
	        // Not a rotated file of the path.
	        {"game.jsonl", "game.jsonl", 0},
	        {"game.0.jsonl", "game.jsonl", 0},
	        {"game.01.jsonl", "game.jsonl", 0},
	        {"game..jsonl", "game.jsonl", 0},
	        {"game.x.jsonl", "game.jsonl", 0},
	        {"game.-1.jsonl", "game.jsonl", 0},
	        {"game.1000000000000000000.jsonl", "game.jsonl", 0},
	        {"game-2.4.jsonl", "game.jsonl", 0},
	        {"games.4.jsonl", "game.jsonl", 0},
	        {"game.4.jsonl.tmp", "game.jsonl", 0},
	        {"game.4.json", "game.jsonl", 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(rotation_number(c.name, c.log_name), c.number) << c.name << " of " << c.log_name;
	}
}

// The next number is one above the larger of the folder's highest and highest_used. The log itself
// counts towards max_files, so max_files - 1 rotated files may stay, the new one included. With
// {1, 2}, a limit of 3 and 6 used, the next is 7; 2 and 7 stay and 1 goes.
TEST(FileNames, ARotationTakesTheNextNumberAndRemovesTheLowestBeyondMaxFiles) {
	struct Case {
		const char *what;
		std::vector<int64_t> numbers;
		int32_t max_files;
		int64_t highest_used; // by this process, whether or not its file is still there
		// 0 when max_files is 1: the full log then gets no rotated name.
		int64_t next;
		std::vector<int64_t> removed;
	};
	const Case cases[] = {
	        {"the first rotation", {}, 5, 0, 1, {}},
	        {"one above the highest", {3, 1, 2}, 5, 0, 4, {}},
	        {"the lowest goes", {1, 2, 3, 4}, 5, 0, 5, {1}},
	        {"after a gap", {2, 7}, 5, 0, 8, {}},
	        {"more than an earlier limit kept", {1, 2, 3, 4, 5}, 3, 0, 6, {1, 2, 3, 4}},
	        {"two files: the last rotated one", {9}, 2, 0, 10, {9}},
	        {"one file: nothing is kept", {1, 2}, 1, 0, 0, {1, 2}},
	        {"one file, no older", {}, 1, 0, 0, {}},
	        {"every rotated file removed: above the highest used", {}, 5, 4, 5, {}},
	        {"some removed: above the highest used", {1, 2}, 3, 6, 7, {1}},
	        {"the folder's highest above the highest used", {8}, 5, 3, 9, {}},
	        {"one file: the number used does not matter", {2}, 1, 5, 0, {2}},
	};
	for (const Case &c : cases) {
		const RotationPlan plan = plan_rotation(c.numbers, c.max_files, c.highest_used);
		EXPECT_EQ(plan.next, c.next) << c.what;
		EXPECT_EQ(plan.removed, c.removed) << c.what;
	}
}

} // namespace
