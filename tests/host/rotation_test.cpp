// Size-bounded log files: when a batch would take the file beyond the limit,
// game.jsonl is renamed once, to game.<n>.jsonl with n one above the highest
// there, and a fresh file takes the batch; the lowest numbers beyond max_files go.
#include "log_support.h"

#include <map>

namespace sorvic_test {
namespace {

using fake::FileRules;

constexpr const char *ROTATE_SITE = "sorvic_logger::logger::Logger::rotate_log_file";
const std::string PATH = "user://logs/game.jsonl";

std::string rotated(int n) {
	return n == 0 ? PATH : "user://logs/game." + std::to_string(n) + ".jsonl";
}

class Rotation : public LogTest, public testing::WithParamInterface<FileRules> {
protected:
	Rotation() : LogTest(with_file_rules(GetParam())) {}
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}
	void limits(int size_kb, int files) {
		log_call("set_max_file_size_kb", {Value(size_kb)});
		log_call("set_max_files", {Value(files)});
	}
	// Every file of the log folder with its lines.
	std::map<std::string, std::vector<std::string>> folder() {
		std::map<std::string, std::vector<std::string>> out;
		for (const auto &e : std::filesystem::directory_iterator(engine.os_path("user://logs"))) {
			if (e.is_regular_file()) { // not the instance's claim
				out[e.path().filename().string()] = split_lines(read_file(e.path()));
			}
		}
		return out;
	}
	// The numbers of the rotated files there, lowest first.
	std::vector<int> numbers() {
		std::vector<int> out;
		for (const auto &[name, text] : folder()) {
			if (name != "game.jsonl" && name.starts_with("game.")) {
				out.push_back(std::stoi(name.substr(5)));
			}
		}
		std::sort(out.begin(), out.end());
		return out;
	}
	std::vector<std::string> rotate_errors() { return reports_containing("Failed to rotate log file", ROTATE_SITE); }
	// The engine shut down and started again on the same user folder.
	void shut_down() {
		engine.stop();
		engine.unload();
	}
	void start_again() {
		ASSERT_TRUE(engine.boot(LIBRARY)) << describe(engine.errors());
		log = engine.singleton("Log");
		ASSERT_NE(log, nullptr);
	}
	void restart() {
		shut_down();
		start_again();
	}
};

TEST_P(Rotation, SettersClampAndTheDefaultsKeepOneUnboundedFile) {
	EXPECT_EQ(log_call("get_max_file_size_kb").as_int(), 0);
	EXPECT_EQ(log_call("get_max_files").as_int(), 5);
	const std::pair<int, int> sizes[] = {{1, 1}, {2048, 2048}, {0, 0}, {-5, 0}};
	for (const auto &[set, got] : sizes) {
		log_call("set_max_file_size_kb", {Value(set)});
		EXPECT_EQ(log_call("get_max_file_size_kb").as_int(), got) << set;
	}
	const std::pair<int, int> counts[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}, {100, 100}};
	for (const auto &[set, got] : counts) {
		log_call("set_max_files", {Value(set)});
		EXPECT_EQ(log_call("get_max_files").as_int(), got) << set;
	}
	// No limit: one file takes everything.
	log_call("set_max_file_size_kb", {Value(0)});
	for (int i = 0; i < 5; ++i) {
		batch(20, "b" + std::to_string(i) + "-");
	}
	EXPECT_EQ(folder().size(), 1u);
	EXPECT_EQ(lines().size(), 100u);
}

// Batches of about 1 KiB against a 2 KiB limit and three files: every file
// holds whole batches within the limit, the newest records are kept in order,
// the oldest go, and a rotated file keeps its name and its records until it
// goes; the same after the engine starts again, its numbers going on.
TEST_P(Rotation, SeveralBatchesAndARestartKeepMaxFilesWholeBatchesUnderNamesThatNeverChange) {
	limits(2, 3);
	std::vector<std::string> all;
	std::map<std::string, std::vector<std::string>> rotated_before;
	const auto check = [&](const char *when) {
		SCOPED_TRACE(when);
		const auto files = folder();
		ASSERT_LE(files.size(), 3u);
		ASSERT_EQ(files.count("game.jsonl"), 1u);
		std::vector<std::string> kept;
		for (const int n : numbers()) { // oldest first
			const std::string name = "game." + std::to_string(n) + ".jsonl";
			EXPECT_LE(read_file(engine.os_path(rotated(n))).size(), 2048u) << name;
			if (rotated_before.count(name) != 0) {
				EXPECT_EQ(files.at(name), rotated_before.at(name)) << name << " changed after its rotation";
			}
			rotated_before[name] = files.at(name);
			kept.insert(kept.end(), files.at(name).begin(), files.at(name).end());
		}
		kept.insert(kept.end(), files.at("game.jsonl").begin(), files.at("game.jsonl").end());
		ASSERT_LE(kept.size(), all.size());
		EXPECT_EQ(kept, std::vector<std::string>(all.end() - std::ptrdiff_t(kept.size()), all.end()));
	};
	for (int b = 0; b < 7; ++b) {
		const std::vector<std::string> records = batch(10, "b" + std::to_string(b) + "-");
		all.insert(all.end(), records.begin(), records.end());
		check("after a batch");
	}
	EXPECT_EQ(numbers(), (std::vector<int>{2, 3}));
	ASSERT_FALSE(lines(rotated(3)).empty());
	EXPECT_EQ(lines(rotated(3)).front(), record("T", "INFO", "b4-0")) << "files hold whole batches";
	restart();
	limits(2, 3);
	for (int b = 7; b < 10; ++b) {
		const std::vector<std::string> records = batch(10, "b" + std::to_string(b) + "-");
		all.insert(all.end(), records.begin(), records.end());
		check("after a restart");
	}
	EXPECT_EQ(numbers(), (std::vector<int>{3, 4})) << "numbers go on across runs";
	EXPECT_TRUE(faults().empty()) << describe(faults());
}

TEST_P(Rotation, ABatchLargerThanTheLimitGoesWholeIntoAFreshFile) {
	limits(1, 5);
	const std::vector<std::string> small = batch(2, "small");
	const std::vector<std::string> big = batch(30, "big"); // about 3 KiB
	EXPECT_EQ(lines(rotated(1)), small);
	EXPECT_EQ(lines(), big);
	const std::vector<std::string> next = batch(1, "next");
	EXPECT_EQ(lines(rotated(1)), small) << "a rotated file is not renamed again";
	EXPECT_EQ(lines(rotated(2)), big);
	EXPECT_EQ(lines(), next);
	EXPECT_TRUE(faults().empty()) << describe(faults());
}

// Every rotated file removed while the game runs (a server's cleanup after
// shipping): the next one still takes a number above every one this run gave,
// so a shipper that keeps its place by file name never takes it for one it read.
TEST_P(Rotation, RotatedFilesRemovedWhileTheGameRunsNeverHaveTheirNumbersTakenAgain) {
	limits(1, 5);
	std::vector<std::string> before = batch(1, "first");
	for (int n = 1; n <= 3; ++n) {
		SCOPED_TRACE(n);
		const std::vector<std::string> records = batch(30, "b" + std::to_string(n) + "-"); // about 3 KiB
		EXPECT_EQ(numbers(), std::vector<int>{n});
		EXPECT_EQ(lines(rotated(n)), before);
		EXPECT_EQ(lines(), records);
		std::filesystem::remove(engine.os_path(rotated(n)));
		before = records;
	}
	EXPECT_TRUE(faults().empty()) << describe(faults());
}

struct OldFiles {
	const char *what;
	int max_files;
	std::vector<int> before;          // rotated numbers present, 0 the current file
	std::map<int, std::string> after; // number -> which old file's content, "new" for the batch
};

// A folder left by earlier runs (of this scheme or of the one that shifted
// every file): a current file already beyond the limit, older files with a
// gap, more of them than max_files allows, and names that are not rotated
// files of this path, which stay as they are.
TEST_P(Rotation, FilesFromEarlierRunsKeepTheirNamesTheNumbersGoOnAndTheLowestGo) {
	const OldFiles cases[] = {
	        {"five kept", 5, {0, 1, 2}, {{0, "new"}, {1, "1"}, {2, "2"}, {3, "0"}}},
	        {"the lowest goes", 3, {0, 1, 2}, {{0, "new"}, {2, "2"}, {3, "0"}}},
	        {"more than max_files left by an earlier limit", 2, {0, 1, 2, 3, 4}, {{0, "new"}, {5, "0"}}},
	        {"after a gap, one above the highest", 5, {0, 1, 3}, {{0, "new"}, {1, "1"}, {3, "3"}, {4, "0"}}},
	        {"one file: every old one goes", 1, {0, 1}, {{0, "new"}}},
	};
	const char *others[] = {"game.01.jsonl", "game.x.jsonl", "game-2.7.jsonl", "game.jsonl.1", "games.3.jsonl"};
	const std::string big(1100, 'x'); // beyond a 1 KiB limit, one line
	for (const OldFiles &c : cases) {
		SCOPED_TRACE(c.what);
		shut_down(); // no file held while the folder is made again
		std::filesystem::remove_all(engine.os_path("user://logs"));
		make_logs_folder();
		for (const int n : c.before) {
			write_file(engine.os_path(rotated(n)), (n == 0 ? big : "old") + std::to_string(n) + "\n");
		}
		for (const char *other : others) {
			write_file(engine.os_path(std::string("user://logs/") + other), "other\n");
		}
		start_again();
		limits(1, c.max_files);
		const std::vector<std::string> records = batch(1, "new");
		std::map<int, std::string> seen;
		for (int n = 0; n < 10; ++n) {
			if (!exists(rotated(n))) {
				continue;
			}
			const std::string text = file(rotated(n));
			if (text == records[0] + "\n") {
				seen[n] = "new";
			} else {
				seen[n] = text.substr(text.size() - 2, 1); // the number it had
			}
		}
		EXPECT_EQ(seen, c.after);
		for (const char *other : others) {
			EXPECT_EQ(file(std::string("user://logs/") + other), "other\n") << other;
		}
		EXPECT_TRUE(faults().empty()) << describe(faults());
	}
}

// A rename that can't be made is reported, and the batch goes on into the current file.
TEST_P(Rotation, ARotationThatCantRenameIsReportedAndTheCurrentFileTakesTheBatch) {
	limits(1, 3);
	write_file(engine.os_path(PATH), std::string(1100, 'x') + "\n");
	// game.1.jsonl is a folder with something in it: no file can take its name.
	write_file(engine.os_path("user://logs/game.1.jsonl/keep"), "");
	const std::vector<std::string> first = batch(2, "first");
	EXPECT_EQ(rotate_errors(), std::vector<std::string>{"Failed to rotate log file: " + PATH});
	const std::vector<std::string> held = lines();
	ASSERT_EQ(held.size(), 3u);
	EXPECT_EQ(std::vector<std::string>(held.begin() + 1, held.end()), first);
	engine.clear_output();
	batch(1, "second");
	EXPECT_EQ(rotate_errors().size(), 1u) << "each batch tries again";
	EXPECT_EQ(lines().size(), 4u);
	EXPECT_EQ(log_file_handles(engine), 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, Rotation, testing::Values(FileRules::posix, FileRules::windows), file_rules_name);

} // namespace
} // namespace sorvic_test
