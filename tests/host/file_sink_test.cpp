// The log file: how it is opened and appended to, what a failed open costs,
// path changes, drains and the flush at shutdown, seen through FileAccess.
#include "log_support.h"

#include <optional>

namespace sorvic_test {
namespace {

using Calls = std::vector<std::string>;

// What a batch costs once the file is open: whether the file still ends where
// the last batch left it (one read to its last byte and one beyond; for a file
// still empty, that nothing is in it), one write, one flush, and whether they
// worked. (The path itself is looked at only once the fake's clock moves on.)
const Calls BATCH_CALLS = {"seek", "get_buffer", "store_buffer", "flush", "store_buffer_empty", "get_error"};
// The first batch of a file it opens itself has nothing to compare.
const Calls FIRST_BATCH_CALLS = {"store_buffer", "flush", "store_buffer_empty", "get_error"};

class FileSink : public LogTest {
protected:
	// Two INFO entries and an ERROR: one batch of three records.
	void batch_of_three() {
		info("a");
		info("b");
		entry(3, Value("T"), "c");
	}
	const std::vector<std::string> three = {
	        record("T", "INFO", "a"), record("T", "INFO", "b"), record("T", "ERROR", "c")};
	std::vector<std::string> open_errors() {
		std::vector<std::string> out;
		for (const fake::Message &m : engine.library_errors()) {
			if (contains(m.description, "Failed to open log file")) {
				EXPECT_EQ(m.function, "sorvic_logger::logger::Logger::open_log_file");
				EXPECT_FALSE(m.editor_notify);
				out.push_back(m.description);
			}
		}
		return out;
	}
};

struct Existing {
	const char *what;
	std::optional<std::string> before; // nullopt: no file
	std::string kept;                  // what stays in front of the new records
	Calls opening;                     // the calls up to the first record
};

TEST_F(FileSink, OpeningAppendsAfterExactlyOneLineFeed) {
	const Calls probe_last = {"file_exists", "open", "get_length", "seek", "get_8", "seek_end"};
	const Existing cases[] = {
	        {"no file", std::nullopt, "", {"file_exists", "open", "get_length", "seek_end"}},
	        {"an empty file", "", "", {"file_exists", "open", "get_length", "seek_end"}},
	        {"a file ending in a line feed", "old\n", "old\n", probe_last},
	        {"a lone line feed", "\n", "\n", probe_last},
	        {"a file without a final line feed", "old", "old\n",
	                {"file_exists", "open", "get_length", "seek", "get_8", "seek_end", "store_8", "flush"}},
	        {"a final carriage return", "old\r", "old\r\n",
	                {"file_exists", "open", "get_length", "seek", "get_8", "seek_end", "store_8", "flush"}},
	};
	int n = 0;
	for (const Existing &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string path = "user://case" + std::to_string(n++) + ".jsonl";
		if (c.before) {
			write_file(engine.os_path(path), *c.before);
		}
		engine.clear_output();
		log_call("set_log_path", {Value(path)});
		batch_of_three();
		std::string expected = c.kept;
		for (const std::string &line : three) {
			expected += line + "\n";
		}
		EXPECT_EQ(file(path), expected);
		Calls calls = c.opening;
		calls.insert(calls.end(), BATCH_CALLS.begin(), BATCH_CALLS.end());
		EXPECT_EQ(engine.file_calls(path), calls);
		EXPECT_TRUE(faults().empty()) << describe(faults());
	}
}

TEST_F(FileSink, FirstFlushCreatesTheFileWithTheFirstRecordOnTop) {
	make_logs_folder();
	batch_of_three();
	EXPECT_EQ(lines(), three);
	EXPECT_EQ(file().front(), '{');
	// Opened on the flush itself; then one write for the whole batch, one flush, and the checks.
	Calls calls = {"file_exists", "open", "get_length", "seek_end"};
	calls.insert(calls.end(), FIRST_BATCH_CALLS.begin(), FIRST_BATCH_CALLS.end());
	EXPECT_EQ(engine.file_calls(DEFAULT_PATH), calls);
	EXPECT_EQ(engine.file_write_lines(DEFAULT_PATH), std::vector<size_t>{3});
	EXPECT_EQ(log_file_handles(engine), 1) << "the handle is kept between batches";
	batch_of_three();
	EXPECT_EQ(lines().size(), 6u);
	EXPECT_EQ(engine.file_calls(DEFAULT_PATH).size(), calls.size() + BATCH_CALLS.size()) << "no second open";
}

TEST_F(FileSink, DrainWithNothingBufferedTouchesNothing) {
	log_call("drain");
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	// Outside user:// no folder is made, so any open would fail loudly.
	log_call("set_log_path", {Value("res://missing/x.jsonl")});
	engine.clear_output();
	const size_t calls = engine.file_calls("res://missing/x.jsonl").size();
	log_call("drain");
	EXPECT_EQ(engine.file_calls("res://missing/x.jsonl").size(), calls);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_FALSE(exists());
}

// The engine makes user://logs only while its own file logging is on: a folder
// inside user:// is made for the file, with every folder above it.
TEST_F(FileSink, AMissingFolderInsideTheUserFolderIsMade) {
	for (const char *path : {DEFAULT_PATH, "user://a/b/c.jsonl"}) {
		SCOPED_TRACE(path);
		EXPECT_FALSE(std::filesystem::exists(engine.os_path(path).parent_path()));
		log_call("set_log_path", {Value(path)});
		batch_of_three();
		EXPECT_EQ(lines(path), three);
	}
	EXPECT_TRUE(faults().empty()) << describe(faults());
}

TEST_F(FileSink, PathInAMissingFolderOutsideTheUserFolderFailsAtOnceAndOnEveryFlushUntilItExists) {
	const std::string path = "res://missing/a.jsonl";
	log_call("set_log_path", {Value(path)});
	EXPECT_EQ(open_errors(), std::vector<std::string>{"Failed to open log file: " + path});
	EXPECT_EQ(log_call("get_log_path").as_string(), path);

	engine.clear_output();
	batch_of_three();
	EXPECT_EQ(open_errors(), std::vector<std::string>{"Failed to open log file: " + path});
	EXPECT_EQ(buffer_count(), 0) << "the batch is discarded";

	// Once the folder is there, the next flush opens it; the lost batch stays lost.
	std::filesystem::create_directories(engine.os_path("res://missing"));
	engine.clear_output();
	entry(4, Value("T"), "later");
	EXPECT_TRUE(open_errors().empty());
	EXPECT_EQ(lines(path), std::vector<std::string>{record("T", "FATAL", "later")});
}

// An engine logger that answers the open failure by logging an error: its entry
// arrives on the thread that holds the file lock, and waits for the next flush.
TEST_F(FileSink, EntryLoggedFromTheOpenFailureReportWaitsForTheNextFlush) {
	const std::string path = "res://missing/a.jsonl";
	log_call("set_log_path", {Value(path)});
	bool armed = true;
	engine.set_output_hook([&](fake::Output, const fake::Message &m) {
		if (contains(m.description, "Failed to open log file") && std::exchange(armed, false)) {
			entry(3, Value("Hook"), "saw it");
		}
	});
	entry(3, Value("T"), "lost");
	engine.set_output_hook({});
	EXPECT_FALSE(armed);
	EXPECT_EQ(buffer_count(), 1);
	std::filesystem::create_directories(engine.os_path("res://missing"));
	log_call("drain");
	EXPECT_EQ(lines(path), std::vector<std::string>{record("Hook", "ERROR", "saw it")});
}

TEST_F(FileSink, EmptyPathReportsNothingAfterThePrefix) {
	log_call("set_log_path", {Value("")});
	EXPECT_EQ(open_errors(), std::vector<std::string>{"Failed to open log file: "});
	EXPECT_EQ(log_call("get_log_path").as_string(), "");
	EXPECT_TRUE(engine.file_calls(".claim").empty()) << "no claim without a file name";
}

TEST_F(FileSink, OpenLogKeepsAHeldFileAndRetriesAfterAFailure) {
	const std::string path = "res://logs/game.jsonl";
	log_call("set_log_path", {Value(path)});
	engine.clear_output();
	log_call("open_log");
	EXPECT_EQ(open_errors(), std::vector<std::string>{"Failed to open log file: " + path});
	std::filesystem::create_directories(engine.os_path("res://logs"));
	engine.clear_output();
	log_call("open_log");
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_TRUE(exists(path));
	const size_t calls = engine.file_calls(path).size();
	log_call("open_log");
	EXPECT_EQ(engine.file_calls(path).size(), calls) << "a held file is left alone";
	EXPECT_EQ(log_file_handles(engine), 1);
}

TEST_F(FileSink, BufferedRecordsGoToTheNewPathAndTheOldFileIsLetGo) {
	make_logs_folder();
	log_call("set_log_path", {Value("user://logs/first.jsonl")});
	info("before the change");
	log_call("set_log_path", {Value("user://logs/second.jsonl")});
	EXPECT_EQ(log_file_handles(engine), 1);
	EXPECT_EQ(buffer_count(), 1) << "a path change flushes nothing";
	entry(3, Value("T"), "after");
	EXPECT_EQ(file("user://logs/first.jsonl"), "");
	EXPECT_EQ(lines("user://logs/second.jsonl"),
	        (std::vector<std::string>{record("T", "INFO", "before the change"), record("T", "ERROR", "after")}));
	// The same path again: reopened, appended to.
	log_call("set_log_path", {Value("user://logs/second.jsonl")});
	EXPECT_EQ(log_file_handles(engine), 1);
	entry(3, Value("T"), "again");
	EXPECT_EQ(lines("user://logs/second.jsonl").size(), 3u);
}

TEST_F(FileSink, BufferCountFollowsEntriesAndErrors) {
	make_logs_folder();
	for (int i = 0; i < 5; ++i) {
		info("x");
	}
	EXPECT_EQ(buffer_count(), 5);
	entry(3, Value("T"), "e");
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_EQ(lines().size(), 6u);
}

TEST_F(FileSink, ShutdownWritesWhatIsBufferedInOrderThenClosesTheFile) {
	make_logs_folder();
	for (const char *m : {"one", "two", "three"}) {
		info(m);
	}
	log_call("set_enable_jsonl", {Value(false)}); // the final flush ignores the switch
	EXPECT_FALSE(exists());
	engine.stop();
	EXPECT_EQ(lines(), (std::vector<std::string>{
	                           record("T", "INFO", "one"), record("T", "INFO", "two"), record("T", "INFO", "three")}));
	EXPECT_EQ(log_file_handles(engine), 0);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST_F(FileSink, NothingEverBufferedMeansNoFileAtShutdown) {
	make_logs_folder();
	log_call("set_enable_jsonl", {Value(false)});
	info("console only");
	entry(4, Value("T"), "console only too");
	engine.stop();
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	EXPECT_FALSE(exists());
}

} // namespace
} // namespace sorvic_test
