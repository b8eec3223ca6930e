// What becomes of a batch when the disk is full, under the engine's
// save-and-swap, and when the path that is held is set again.
#include "log_support.h"

namespace sorvic_test {
namespace {

using fake::FileRules;

constexpr const char *FLUSH_SITE = "sorvic_logger::logger::Logger::flush_buffer";

std::string text_of(const std::vector<std::string> &records) {
	std::string text;
	for (const std::string &r : records) {
		text += r + "\n";
	}
	return text;
}

class FileWrites : public LogTest {
protected:
	explicit FileWrites(fake::Options options = {}) : LogTest(std::move(options)) {}
	// The reports of failed writes, checked for their site.
	std::vector<std::string> write_errors() { return reports_containing("Failed to write log file", FLUSH_SITE); }
};

struct FullDisk {
	const char *what;
	uint64_t room; // free bytes when the batch is written
	int records;
};

TEST_F(FileWrites, AFullDiskIsReportedOncePerBatchAndWritingGoesOnOnceThereIsRoom) {
	const FullDisk cases[] = {
	        // Only the flush meets the full disk: the store itself went to the stream's buffer.
	        {"no room, a batch smaller than the stream buffer", 0, 3},
	        {"no room, a batch larger than the stream buffer", 0, 60},
	        {"room for part of the batch", 150, 3},
	};
	make_logs_folder();
	int n = 0;
	for (const FullDisk &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string path = "user://logs/full" + std::to_string(n++) + ".jsonl";
		log_call("set_log_path", {Value(path)});
		const std::vector<std::string> before = batch(1, "before");
		engine.clear_output();

		engine.set_disk_space(c.room);
		batch(c.records, "lost");
		EXPECT_EQ(write_errors(), std::vector<std::string>{"Failed to write log file: " + path});
		EXPECT_EQ(log_file_handles(engine), 0) << "a handle that failed is let go";

		engine.clear_output();
		engine.set_disk_space(0);
		batch(2, "still full");
		EXPECT_EQ(write_errors(), std::vector<std::string>{"Failed to write log file: " + path})
		        << "the next batch tries again";

		engine.clear_output();
		engine.set_disk_space(std::nullopt);
		const std::vector<std::string> after = batch(2, "after");
		const std::vector<std::string> later = batch(1, "later");
		EXPECT_TRUE(faults().empty()) << describe(faults());
		EXPECT_EQ(log_file_handles(engine), 1);

		// Of a failed batch nothing stays, not even what reached the disk.
		EXPECT_EQ(file(path), text_of(before) + text_of(after) + text_of(later));
	}
}

// Save-and-swap diverts only WRITE opens; the log's file is there under its
// name from the first batch on, under either platform's file rules.
class SaveAndSwap : public FileWrites, public testing::WithParamInterface<FileRules> {
protected:
	SaveAndSwap() : FileWrites(with_file_rules(GetParam())) {}
};

TEST_P(SaveAndSwap, TheLogFileExistsUnderItsNameAfterTheFirstWrite) {
	engine.set_use_file_access_save_and_swap(true);
	make_logs_folder();
	entry(3, Value("T"), "first");
	EXPECT_EQ(lines(), std::vector<std::string>{record("T", "ERROR", "first")});
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(engine.os_path("user://logs"))) {
		names.push_back(e.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"game.jsonl", "game.jsonl.claim"})) << "no temporary file beside it";

	// An existing file is appended to in place.
	log_call("set_log_path", {Value("user://logs/other.jsonl")});
	write_file(engine.os_path("user://logs/old.jsonl"), "old\n");
	log_call("set_log_path", {Value("user://logs/old.jsonl")});
	entry(3, Value("T"), "second");
	EXPECT_EQ(file("user://logs/old.jsonl"), "old\n" + record("T", "ERROR", "second") + "\n");
	EXPECT_TRUE(faults().empty()) << describe(faults());
	engine.stop();
	EXPECT_EQ(lines(), std::vector<std::string>{record("T", "ERROR", "first")});
}

// Setting the held path again keeps its handle: nothing reopened, nothing lost,
// even where a second handle to the file would be refused.
TEST_P(SaveAndSwap, SettingTheHeldPathAgainKeepsWriting) {
	for (const bool swap : {false, true}) {
		SCOPED_TRACE(swap ? "save-and-swap on" : "save-and-swap off");
		engine.set_use_file_access_save_and_swap(swap);
		const std::string path = std::string("user://same_") + (swap ? "on" : "off") + ".jsonl";
		log_call("set_log_path", {Value(path)});
		info("before");
		const size_t calls = engine.file_calls(path).size();
		log_call("set_log_path", {Value(path)});
		EXPECT_EQ(engine.file_calls(path).size(), calls) << "the held file is left alone";
		EXPECT_EQ(log_file_handles(engine), 1);
		entry(3, Value("T"), "after");
		EXPECT_EQ(file(path), text_of({record("T", "INFO", "before"), record("T", "ERROR", "after")}));
		EXPECT_TRUE(faults().empty()) << describe(faults());

		// Away and back: the file is opened again and appended to.
		log_call("set_log_path", {Value("user://elsewhere.jsonl")});
		log_call("set_log_path", {Value(path)});
		entry(3, Value("T"), "back");
		EXPECT_EQ(lines(path).size(), 3u);
		EXPECT_TRUE(faults().empty()) << describe(faults());
	}
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveAndSwap, testing::Values(FileRules::posix, FileRules::windows), file_rules_name);

} // namespace
} // namespace sorvic_test
