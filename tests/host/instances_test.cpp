// Several instances of a game under one log path, each with a file of its own,
// and a held file that is removed, moved, replaced or cut while the game runs.
// Engines sharing one folder stand for processes.
#include "json_check.h"
#include "log_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sorvic_test {
namespace {

constexpr int64_t SELF = 1000; // the fake's process id
constexpr int64_t OTHER_RUNNING = 2001;
constexpr int64_t GONE = 2002; // a process that crashed without releasing its claim

fake::Options instance_options(bool editor_hint = false) {
	fake::Options o;
	o.process_id = SELF;
	o.running_processes = {OTHER_RUNNING};
	o.editor_hint = editor_hint;
	return o;
}

// A claim folder as another instance leaves it; `pid` empty: being made. A
// running instance keeps its pid file open (on Windows that is what shows it runs).
std::unique_ptr<std::ofstream> claim_by(Engine &engine, const std::string &file, int64_t pid) {
	const std::filesystem::path folder = engine.os_path(file + ".claim");
	std::filesystem::create_directories(folder);
	if (pid == 0) {
		return nullptr;
	}
	write_file(folder / "pid", std::to_string(pid));
	if (pid != OTHER_RUNNING) {
		return nullptr;
	}
	return std::make_unique<std::ofstream>(folder / "pid", std::ios::binary | std::ios::app);
}

std::string claim_owner(Engine &engine, const std::string &file) {
	return read_file(engine.os_path(file + ".claim") / "pid");
}

struct ClaimCase {
	const char *what;
	std::vector<std::pair<const char *, int64_t>> claims; // file, pid (0: no pid yet)
	const char *writes;
};

class Instances : public LogTest {
protected:
	Instances() : LogTest(instance_options()) {}
};

TEST(InstanceClaims, EachInstanceWritesTheLowestFileNoRunningInstanceHolds) {
	const std::string game = "user://logs/game.jsonl";
	const ClaimCase cases[] = {
	        {"alone", {}, "user://logs/game.jsonl"},
	        {"a second instance", {{"user://logs/game.jsonl", OTHER_RUNNING}}, "user://logs/game-2.jsonl"},
	        {"a third", {{"user://logs/game.jsonl", OTHER_RUNNING}, {"user://logs/game-2.jsonl", OTHER_RUNNING}},
	                "user://logs/game-3.jsonl"},
	        {"a claim left by a crash is taken over", {{"user://logs/game.jsonl", GONE}}, "user://logs/game.jsonl"},
	        {"the lowest stale one",
	                {{"user://logs/game.jsonl", OTHER_RUNNING}, {"user://logs/game-2.jsonl", GONE},
	                        {"user://logs/game-3.jsonl", OTHER_RUNNING}},
	                "user://logs/game-2.jsonl"},
	        {"a claim still being made", {{"user://logs/game.jsonl", 0}}, "user://logs/game-2.jsonl"},
	        {"one of this process's own", {{"user://logs/game.jsonl", SELF}}, "user://logs/game.jsonl"},
	};
	for (const ClaimCase &c : cases) {
		SCOPED_TRACE(c.what);
		Engine engine(instance_options());
		ASSERT_TRUE(engine.boot(LIBRARY));
		fake::Object *log = engine.singleton("Log");
		std::vector<std::unique_ptr<std::ofstream>> held;
		for (const auto &[file, pid] : c.claims) {
			held.push_back(claim_by(engine, file, pid));
		}
		EXPECT_EQ(engine.call(log, "get_log_file_path", {}).value.as_string(), c.writes);
		EXPECT_EQ(engine.call(log, "get_log_path", {}).value.as_string(), game) << "the configured path stays";
		engine.call("Log", "error", {Value("T"), Value("mine")});
		EXPECT_EQ(split_lines(read_file(engine.os_path(c.writes))),
		        std::vector<std::string>{record("T", "ERROR", "mine")});
		EXPECT_EQ(claim_owner(engine, c.writes), std::to_string(SELF));
		for (const auto &[file, pid] : c.claims) {
			if (file != std::string(c.writes)) {
				EXPECT_FALSE(std::filesystem::exists(engine.os_path(file))) << file << " written";
			}
		}
		EXPECT_TRUE(engine.errors().size() == 1) << describe(engine.errors()); // the ERROR entry's line
		engine.stop();
		EXPECT_FALSE(std::filesystem::exists(engine.os_path(std::string(c.writes) + ".claim")))
		        << "released at shutdown";
		for (const auto &[file, pid] : c.claims) {
			if (file != std::string(c.writes)) {
				EXPECT_TRUE(std::filesystem::exists(engine.os_path(std::string(file) + ".claim"))) << "another's claim";
			}
		}
	}
}

// The editor's own entries (tool scripts) never hold the file a game writes;
// a rotation of an instance file keeps its name.
TEST(InstanceClaims, TheEditorWritesItsOwnFileAndEachFileRotatesOnItsOwn) {
	{
		Engine editor(instance_options(true));
		ASSERT_TRUE(editor.boot(LIBRARY));
		fake::Object *log = editor.singleton("Log");
		EXPECT_EQ(editor.call(log, "get_log_file_path", {}).value.as_string(), "user://logs/game-editor.jsonl");
		editor.call("Log", "error", {Value("T"), Value("tool")});
		EXPECT_EQ(split_lines(read_file(editor.os_path("user://logs/game-editor.jsonl"))),
		        std::vector<std::string>{record("T", "ERROR", "tool")});
		EXPECT_FALSE(std::filesystem::exists(editor.os_path("user://logs/game.jsonl")));
	}
	Engine game(instance_options());
	ASSERT_TRUE(game.boot(LIBRARY));
	fake::Object *log = game.singleton("Log");
	const auto held = claim_by(game, "user://logs/game.jsonl", OTHER_RUNNING);
	game.call(log, "set_max_file_size_kb", {Value(1)});
	game.call(log, "set_buffer_size", {Value(8)});
	for (int i = 0; i < 40; ++i) {
		game.call("Log", "info", {Value("T"), Value(std::string(100, 'x'))});
	}
	EXPECT_TRUE(std::filesystem::exists(game.os_path("user://logs/game-2.1.jsonl")));
	EXPECT_FALSE(std::filesystem::exists(game.os_path("user://logs/game.1.jsonl")));
	EXPECT_FALSE(std::filesystem::exists(game.os_path("user://logs/game.jsonl")));
	EXPECT_TRUE(game.errors().empty()) << describe(game.errors());
}

TEST_F(Instances, AnotherPathReleasesTheClaimOnceItsFileIsLetGo) {
	EXPECT_EQ(log_call("get_log_file_path").as_string(), DEFAULT_PATH);
	EXPECT_TRUE(std::filesystem::exists(engine.os_path(std::string(DEFAULT_PATH) + ".claim")));
	log_call("set_log_path", {Value("user://other/run.jsonl")});
	EXPECT_FALSE(std::filesystem::exists(engine.os_path(std::string(DEFAULT_PATH) + ".claim")));
	EXPECT_EQ(log_call("get_log_file_path").as_string(), "user://other/run.jsonl");
	EXPECT_EQ(claim_owner(engine, "user://other/run.jsonl"), std::to_string(SELF));
	// The same path again keeps the claim and the handle.
	log_call("set_log_path", {Value("user://other/run.jsonl")});
	EXPECT_EQ(claim_owner(engine, "user://other/run.jsonl"), std::to_string(SELF));
}

#ifndef _WIN32
// Processes at once: each writes its records into its own file, every one of
// them once, no line torn, and every claim is gone afterwards. None quits (and
// gives up its claim) before all have written: on a busy machine one started
// late would otherwise, rightly, take the file of one already gone.
TEST(InstanceProcesses, SeveralAtOnceLoseNoRecordAndTearNoLine) {
	constexpr int PROCESSES = 3;
	constexpr int ENTRIES = 1500;
	const std::filesystem::path root =
	        std::filesystem::temp_directory_path() / ("sorvic-instances-" + std::to_string(getpid()));
	std::filesystem::remove_all(root);
	std::filesystem::create_directories(root / "user");
	std::filesystem::create_directories(root / "res");
	std::vector<pid_t> children;
	for (int k = 0; k < PROCESSES; ++k) {
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			int failed = 1;
			{
				fake::Options o;
				o.shared_root = root;
				o.process_id = 3000 + k;
				for (int other = 0; other < PROCESSES; ++other) {
					o.running_processes.insert(3000 + other);
				}
				Engine engine(o);
				engine.set_discard_output(true);
				if (engine.boot(LIBRARY)) {
					engine.call(engine.singleton("Log"), "set_buffer_size", {Value(7)});
					for (int i = 0; i < ENTRIES; ++i) {
						engine.call("Log", "info", {Value("P"), Value(std::to_string(k) + ":" + std::to_string(i))});
					}
					failed = 0;
				}
				std::ofstream(root / ("written-" + std::to_string(k))).put('\n');
				for (int other = 0; other < PROCESSES;) {
					if (std::filesystem::exists(root / ("written-" + std::to_string(other)))) {
						++other;
					} else {
						std::this_thread::sleep_for(std::chrono::milliseconds(1));
					}
				}
			}
			_exit(failed);
		}
		children.push_back(child);
	}
	for (const pid_t child : children) {
		int status = 0;
		waitpid(child, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
	std::map<std::string, int> seen;
	std::set<std::string> files;
	for (const auto &e : std::filesystem::directory_iterator(root / "user" / "logs")) {
		EXPECT_TRUE(e.is_regular_file()) << e.path() << " left behind";
		files.insert(e.path().filename().string());
		std::set<char> writers;
		for (const std::string &line : split_lines(read_file(e.path()))) {
			const auto parsed = json::parse(line);
			ASSERT_TRUE(parsed.has_value()) << "a torn line: " << line;
			const std::string message = parsed->member("message")->text;
			++seen[message];
			writers.insert(message[0]);
		}
		EXPECT_EQ(writers.size(), 1u) << e.path() << " written by several instances";
	}
	EXPECT_EQ(files, (std::set<std::string>{"game.jsonl", "game-2.jsonl", "game-3.jsonl"}));
	EXPECT_EQ(seen.size(), size_t(PROCESSES * ENTRIES));
	for (const auto &[message, count] : seen) {
		EXPECT_EQ(count, 1) << message;
	}
	std::filesystem::remove_all(root);
}
#endif

// What happens to the held file between two batches, and what the file at the
// path holds after the next one.
struct Change {
	const char *what;
	void (*change)(const std::filesystem::path &file);
	const char *kept; // in front of the new batch
	// Seen by the handle, before the very next batch; else at the next look at
	// the path, which comes at most once per PATH_CHECK_MSEC.
	bool at_once;
};

constexpr uint64_t PATH_CHECK_MSEC = 50; // as the sink has it

// A live instance keeps its claim through a cleared logs folder: it notices at
// its next batch that the held file went, and claims the number again, or moves
// to the next free one when another instance has claimed it meanwhile. At exit
// it removes only a claim of its own.
TEST_F(Instances, AClearedFolderIsClaimedAgainOrTheFileMovesToAFreeNumber) {
#ifdef _WIN32
	GTEST_SKIP() << "Windows removes no open file";
#endif
	const std::string game = DEFAULT_PATH;
	struct Case {
		const char *what;
		bool claimed_since; // another instance claimed the base file after the clearing
		const char *writes;
	};
	const Case cases[] = {
	        {"nobody claimed it since", false, "user://logs/game.jsonl"},
	        {"another instance claimed it since", true, "user://logs/game-2.jsonl"},
	};
	uint64_t ticks = TICKS;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log_call("set_log_path", {Value(game)});
		batch(2, "before");
		ASSERT_EQ(claim_owner(engine, game), std::to_string(SELF));
		std::filesystem::remove_all(engine.os_path("user://logs"));
		std::unique_ptr<std::ofstream> other;
		if (c.claimed_since) {
			other = claim_by(engine, game, OTHER_RUNNING);
			write_file(engine.os_path(game), "other\n");
		}
		ticks += PATH_CHECK_MSEC;
		engine.set_ticks_msec(ticks);
		batch(2, "after");
		EXPECT_EQ(log_call("get_log_file_path").as_string(), c.writes);
		EXPECT_EQ(lines(c.writes).size(), 2u);
		EXPECT_EQ(claim_owner(engine, c.writes), std::to_string(SELF));
		if (c.claimed_since) {
			EXPECT_EQ(file(game), "other\n") << "the other instance's file";
			log_call("set_log_path", {Value("user://elsewhere/run.jsonl")}); // lets go of its claim
			EXPECT_FALSE(exists(std::string(c.writes) + ".claim"));
			EXPECT_EQ(claim_owner(engine, game), std::to_string(OTHER_RUNNING)) << "the other's claim stays";
		}
		EXPECT_TRUE(faults().empty()) << describe(faults());
	}
}

// Where no number is free within the instances expected (claims that can't be
// taken over pile up where a crash can't be told, as on macOS), and where the
// claimed file can't be opened for writing, the instance writes the next free
// name and says so once, however many batches follow.
TEST(InstanceClaims, TheNextFreeNameIsWrittenWhenNoneIsFreeOrTheFileCantBeWritten) {
	struct Case {
		const char *what;
		int claimed;         // instance files other running instances hold
		bool base_unusable;  // the base file can't be opened (a folder of its name here)
		const char *writes;
		const char *warning;
	};
	const Case cases[] = {
	        {"every number up to the limit claimed", 64, false, "user://logs/game-65.jsonl", "up to number 64"},
	        {"the file can't be opened", 0, true, "user://logs/game-2.jsonl",
	                "Writing user://logs/game-2.jsonl instead of user://logs/game.jsonl"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Engine engine(instance_options());
		ASSERT_TRUE(engine.boot(LIBRARY));
		fake::Object *log = engine.singleton("Log");
		std::vector<std::unique_ptr<std::ofstream>> held;
		for (int n = 1; n <= c.claimed; ++n) {
			held.push_back(claim_by(engine, n == 1 ? "user://logs/game.jsonl"
			                                         : "user://logs/game-" + std::to_string(n) + ".jsonl",
			        OTHER_RUNNING));
		}
		if (c.base_unusable) {
			std::filesystem::create_directories(engine.os_path("user://logs/game.jsonl"));
		}
		for (int i = 0; i < 3; ++i) {
			engine.call("Log", "error", {Value("T"), Value("e" + std::to_string(i))});
		}
		EXPECT_EQ(engine.call(log, "get_log_file_path", {}).value.as_string(), c.writes);
		EXPECT_EQ(split_lines(read_file(engine.os_path(c.writes))).size(), 3u);
		const std::vector<fake::Message> warnings = engine.warnings();
		EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
		                  [&](const fake::Message &m) { return contains(m.description, c.warning); }),
		        1)
		        << describe(warnings);
		const std::vector<fake::Message> errors = engine.library_errors();
		EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
		                  [](const fake::Message &m) { return contains(m.description, "Failed to open log file"); }),
		        c.base_unusable ? 1 : 0)
		        << describe(errors);
		engine.stop();
		EXPECT_FALSE(std::filesystem::exists(engine.os_path(std::string(c.writes) + ".claim")));
		EXPECT_FALSE(std::filesystem::exists(engine.os_path("user://logs/game.jsonl.claim")) && c.base_unusable)
		        << "the claim of the file that couldn't be opened is let go";
	}
}


void remove_it(const std::filesystem::path &file) {
	std::filesystem::remove(file);
}
void move_it_away(const std::filesystem::path &file) {
	std::filesystem::rename(file, file.string() + ".old");
}
void replace_it(const std::filesystem::path &file) {
	write_file(file.string() + ".new", "other");
	std::filesystem::rename(file.string() + ".new", file);
}
void cut_to_nothing(const std::filesystem::path &file) {
	std::filesystem::resize_file(file, 0);
}
void cut_inside_a_line(const std::filesystem::path &file) {
	std::filesystem::resize_file(file, 5);
}
void remove_the_folder(const std::filesystem::path &file) {
	std::filesystem::remove_all(file.parent_path());
}

class HeldFile : public LogTest, public testing::WithParamInterface<bool> {
protected:
	HeldFile() : LogTest(instance_options()) {}
	void SetUp() override {
		LogTest::SetUp();
		if (GetParam()) {
			// A limit the batches stay within: a removed file must not read as a failed rotation.
			log_call("set_max_file_size_kb", {Value(64)});
		}
	}
};

TEST_P(HeldFile, TheNextBatchGoesToTheFileAtThePathWithNoGapOrLoss) {
	const Change changes[] = {
	        {"removed", remove_it, "", false},
	        {"moved away", move_it_away, "", false},
	        {"replaced", replace_it, "other\n", false},
	        {"cut to nothing", cut_to_nothing, "", true},
	        {"cut inside a line", cut_inside_a_line, "{\"tim\n", true},
	        {"removed with its folder", remove_the_folder, "", false},
	};
	uint64_t ticks = TICKS;
	int n = 0;
	for (const Change &c : changes) {
		SCOPED_TRACE(c.what);
#ifdef _WIN32
		if (!c.at_once) {
			continue; // Windows removes, moves or replaces no open file
		}
#endif
		const std::string path = "user://logs/case" + std::to_string(n++) + ".jsonl";
		log_call("set_log_path", {Value(path)});
		engine.clear_output();
		const std::vector<std::string> before = batch(4, "before");
		ASSERT_EQ(lines(path).size(), before.size());
		c.change(engine.os_path(path));
		if (!c.at_once) {
			ticks += PATH_CHECK_MSEC;
			engine.set_ticks_msec(ticks);
		}
		const std::vector<std::string> after = batch(4, "after");
		std::string expected = c.kept;
		const std::string fake_ticks = "\"ticks_msec\":" + std::to_string(TICKS);
		for (std::string line : after) {
			line.replace(line.find(fake_ticks), fake_ticks.size(), "\"ticks_msec\":" + std::to_string(ticks));
			expected += line + "\n";
		}
		EXPECT_EQ(file(path), expected);
		EXPECT_EQ(file(path).find('\0'), std::string::npos) << "NUL bytes";
		EXPECT_TRUE(faults().empty()) << describe(faults());
		EXPECT_EQ(claim_owner(engine, path), std::to_string(SELF)) << "the claim is kept";
	}
}

// The end is read, not asked: off by one byte either way is seen before the
// very next batch, and an empty file is found written as well as a full one.
struct EndChange {
	const char *what;
	bool empty_before; // the file is held with nothing in it yet
	void (*change)(const std::filesystem::path &file);
	const char *added; // what the change adds, kept in front of the new batch
};

void cut_its_last_byte(const std::filesystem::path &file) {
	std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
}
void append_a_line(const std::filesystem::path &file) {
	std::ofstream(file, std::ios::binary | std::ios::app) << "x\n";
}
void append_a_byte(const std::filesystem::path &file) {
	std::ofstream(file, std::ios::binary | std::ios::app) << "x";
}

TEST_P(HeldFile, AnEndOffByOneByteIsSeenBeforeTheNextBatch) {
	const EndChange changes[] = {
	        {"cut by its last byte", false, cut_its_last_byte, ""},
	        {"grown by a line", false, append_a_line, "x\n"},
	        {"grown by a byte", false, append_a_byte, "x\n"},
	        {"an empty file given a line", true, append_a_line, "x\n"},
	        {"an empty file given a byte", true, append_a_byte, "x\n"},
	};
	int n = 0;
	for (const EndChange &c : changes) {
		SCOPED_TRACE(c.what);
		const std::string path = "user://logs/end" + std::to_string(n++) + ".jsonl";
		log_call("set_log_path", {Value(path)}); // opened, empty
		engine.clear_output();
		std::string expected;
		if (!c.empty_before) {
			for (const std::string &line : batch(4, "before")) {
				expected += line + "\n";
			}
		}
		c.change(engine.os_path(path));
		expected += c.added;
		for (const std::string &line : batch(4, "after")) {
			expected += line + "\n";
		}
		EXPECT_EQ(file(path), expected);
		EXPECT_TRUE(faults().empty()) << describe(faults());
	}
}

// The handle's end is looked at before every batch; the path, a dearer look,
// once per PATH_CHECK_MSEC however many batches come.
TEST_P(HeldFile, ABurstOfBatchesLooksAtThePathOnce) {
	const std::string path = "user://logs/burst.jsonl";
	log_call("set_log_path", {Value(path)});
	const auto count = [&](const char *call) {
		const std::vector<std::string> calls = engine.file_calls(path);
		return std::count(calls.begin(), calls.end(), call);
	};
	batch(4, "burst"); // the path named the file when it was opened
	engine.set_ticks_msec(TICKS + PATH_CHECK_MSEC);
	for (int i = 0; i < 9; ++i) {
		batch(4, "burst");
	}
	EXPECT_EQ(count("seek_end"), 1) << "the open's";
	EXPECT_EQ(count("seek"), 10) << "one per batch, to read where the file ends";
	EXPECT_EQ(count("get_size"), 1);
	EXPECT_EQ(lines(path).size(), 40u);
}

// Outside the user folder no folder is made: a file gone with its folder can't
// be opened again, and each later batch is lost with one report, not two.
TEST_P(HeldFile, AFileGoneWithItsFolderOutsideTheUserFolderIsReportedOncePerBatch) {
#ifdef _WIN32
	GTEST_SKIP() << "Windows removes no open file";
#endif
	const std::string path = "res://held/a.jsonl";
	std::filesystem::create_directories(engine.os_path("res://held"));
	log_call("set_log_path", {Value(path)});
	batch(4, "before");
	remove_the_folder(engine.os_path(path));
	engine.set_ticks_msec(TICKS + PATH_CHECK_MSEC);
	const auto open_failures = [&] {
		const std::vector<fake::Message> errors = engine.library_errors();
		return std::count_if(errors.begin(), errors.end(),
		        [](const fake::Message &m) { return contains(m.description, "Failed to open log file"); });
	};
	for (int round = 1; round <= 2; ++round) {
		SCOPED_TRACE(round);
		engine.clear_output();
		batch(4, "lost");
		EXPECT_EQ(open_failures(), 1);
	}
	EXPECT_FALSE(std::filesystem::exists(engine.os_path(path)));
}

INSTANTIATE_TEST_SUITE_P(Rotation, HeldFile, testing::Bool(),
        [](const testing::TestParamInfo<bool> &p) { return p.param ? "WithALimit" : "Unbounded"; });

} // namespace
} // namespace sorvic_test
