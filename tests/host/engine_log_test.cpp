// The library's engine logger: the crash report writes the buffered records,
// engine errors become records when asked, and a script that frees "Log".
#include "json_check.h"
#include "log_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace sorvic_test {
namespace {

constexpr const char *FREED = "\"Log\" was freed by a script; log entries released from now on are dropped";
constexpr const char *CRASH_END = "-- END OF C++ BACKTRACE --";

class EngineLogTest : public LogTest {
protected:
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}
	void capture(bool on) { log_call("set_capture_engine_errors", {Value(on)}); }
	// The log file as a dead process leaves it: read when the crash handler aborts.
	void keep_file_at_crash() {
		engine.on_crash([this] { at_crash = file(); });
	}
	bool report_complete() const {
		const std::vector<std::string> lines = engine.error_stream();
		return !lines.empty() && lines.back() == "================================================================" &&
		       std::find(lines.begin(), lines.end(), CRASH_END) != lines.end();
	}
	std::vector<std::string> records(int first, int count) {
		std::vector<std::string> out;
		for (int i = first; i < first + count; ++i) {
			out.push_back(record("T", "INFO", "e" + std::to_string(i)));
		}
		return out;
	}
	void infos(int first, int count) {
		for (int i = first; i < first + count; ++i) {
			info("e" + std::to_string(i));
		}
	}

	std::string at_crash;
};

// ---- The crash path

TEST_F(EngineLogTest, CrashWritesTheBufferOnceInOrderAfterWhatTheFileHolds) {
	write_file(engine.os_path(DEFAULT_PATH), "{\"old\":1}\n");
	keep_file_at_crash();
	infos(0, 5);
	ASSERT_EQ(buffer_count(), 5);
	engine.crash();
	EXPECT_TRUE(report_complete());
	std::vector<std::string> expected = {"{\"old\":1}"};
	for (const std::string &r : records(0, 5)) {
		expected.push_back(r);
	}
	EXPECT_EQ(split_lines(at_crash), expected);
	EXPECT_EQ(buffer_count(), 0);
	// Nothing is written twice: teardown finds the buffer empty.
	engine.stop();
	engine.unload();
	EXPECT_EQ(lines(), expected);
}

TEST_F(EngineLogTest, CrashWithNothingBufferedNeitherOpensNorCreatesTheFile) {
	engine.crash();
	EXPECT_TRUE(report_complete());
	EXPECT_FALSE(exists());
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
}

TEST_F(EngineLogTest, CrashAfterEarlierBatchesAppendsOnlyTheRest) {
	log_call("set_buffer_size", {Value(3)});
	keep_file_at_crash();
	infos(0, 7); // two batches of three written, one record waiting
	ASSERT_EQ(buffer_count(), 1);
	engine.crash();
	EXPECT_EQ(split_lines(at_crash), records(0, 7));
}

// The crash path may run more than once (the FATAL print, then the handler),
// and batches go on between: the crash report is a text a game may print
// itself, and logging goes on after it. No record lands twice.
TEST_F(EngineLogTest, CrashPathRunTwiceWithABatchBetweenWritesEachRecordOnce) {
	log_call("set_buffer_size", {Value(4)});
	infos(0, 3);
	engine.crash();
	infos(3, 4); // a batch after the crash report
	infos(7, 2);
	keep_file_at_crash();
	engine.crash();
	EXPECT_EQ(split_lines(at_crash), records(0, 9));
}

// Texts that read like the crash report or a failed engine check, printed by
// a game that goes on: they cost an early write of the buffer, never a
// record. Every record after them reaches the file the usual way.
TEST_F(EngineLogTest, CrashLikeTextsCostAnEarlyWriteNeverARecord) {
	struct Text {
		void (fake::Engine::*print)(const std::string &);
		std::string text;
		bool early; // a warning is never a failed engine check
	};
	const Text texts[] = {
	        {&fake::Engine::push_error, "FATAL: could not load config, using defaults", true},
	        {&fake::Engine::push_warning, "FATAL: low memory", false},
	        {&fake::Engine::printerr, "[chat] Kim: handle_crash: Program crashed with signal 11", true},
	        {&fake::Engine::printerr, "[chat] Kim: CrashHandlerException: Program crashed", true},
	};
	int n = 0;
	for (const Text &t : texts) {
		SCOPED_TRACE(t.text);
		infos(n, 2);
		(engine.*t.print)(t.text);
		if (t.early) {
			EXPECT_EQ(buffer_count(), 0) << "written early";
			EXPECT_EQ(lines(), records(0, n + 2));
		}
		infos(n + 2, 3);
		n += 5;
	}
	log_call("drain");
	EXPECT_EQ(lines(), records(0, n));
	log_call("set_log_path", {Value("user://logs/next.jsonl")});
	info("next");
	log_call("drain");
	EXPECT_EQ(lines("user://logs/next.jsonl"), std::vector<std::string>{record("T", "INFO", "next")});
}

// A batch larger than the stream's buffer goes out in pieces of whole lines:
// a process that ends between two writes of it (here: inside the batch's
// first flush, on the writing thread) leaves whole records only.
TEST_F(EngineLogTest, AProcessEndingInTheMiddleOfABatchLeavesWholeRecords) {
	log_call("set_buffer_size", {Value(64)});
	infos(0, 3);
	log_call("drain");
	keep_file_at_crash();
	engine.at_file_call("flush", [this] { engine.crash(); });
	const std::string padding(100, 'x');
	for (int i = 0; i < 64; ++i) {
		info("big " + std::to_string(i) + " " + padding);
	}
	ASSERT_EQ(engine.crashes(), 1);
	EXPECT_EQ(split_lines(at_crash), records(0, 3)) << "nothing of the big batch reached the disk but whole lines";
	EXPECT_EQ(lines().size(), 67u) << "the batch, once the process goes on";
}

// The file cut, removed or moved while the records wait in the buffer: the
// crash path looks at it as a batch does, at the path too however recently
// a batch looked, and writes them to the file at the path, after what it
// holds now.
TEST_F(EngineLogTest, CrashWritesToTheFileAtThePathAfterItWasCutRemovedOrMoved) {
	struct Change {
		const char *what;
		void (*change)(const std::filesystem::path &file);
	};
	const Change changes[] = {
	        {"cut", [](const std::filesystem::path &f) { std::filesystem::resize_file(f, 0); }},
	        {"removed", [](const std::filesystem::path &f) { std::filesystem::remove(f); }},
	        {"moved", [](const std::filesystem::path &f) { std::filesystem::rename(f, f.string() + ".old"); }},
	};
	int n = 0;
	for (const Change &c : changes) {
		SCOPED_TRACE(c.what);
#ifdef _WIN32
		if (std::string_view(c.what) != "cut") {
			continue; // Windows removes or moves no open file
		}
#endif
		const std::string path = "user://logs/changed" + std::to_string(n++) + ".jsonl";
		log_call("set_log_path", {Value(path)});
		infos(0, 4);
		log_call("drain");
		infos(4, 3);
		c.change(engine.os_path(path));
		engine.on_crash([&] { at_crash = file(path); });
		engine.crash();
		EXPECT_EQ(split_lines(at_crash), records(4, 3));
		EXPECT_EQ(at_crash.find('\0'), std::string::npos) << "NUL bytes";
	}
}

// OS.crash() and failed engine checks print a FATAL error before the trap: the
// records are out before the crash handler even starts.
TEST_F(EngineLogTest, OsCrashWritesTheBufferAndWithCaptureTheFatalError) {
	capture(true);
	keep_file_at_crash();
	infos(0, 3);
	engine.os_crash("Boss fight state corrupted");
	const std::vector<std::string> got = split_lines(at_crash);
	ASSERT_EQ(got.size(), 4u) << at_crash;
	EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), records(0, 3));
	const auto fatal = json::parse(got[3]);
	ASSERT_TRUE(fatal.has_value()) << got[3];
	EXPECT_EQ(fatal->member("tag")->text, "Engine");
	EXPECT_EQ(fatal->member("level")->text, "ERROR");
	EXPECT_EQ(fatal->member("message")->text, "Boss fight state corrupted");
	EXPECT_TRUE(report_complete());
}

// A crash inside the library's own file write (the thread holds the file
// lock, its batch half written): nothing more is written there, the handler
// neither waits nor crashes, and the report prints in full.
TEST_F(EngineLogTest, CrashInsideABatchWriteSkipsWhatTheThreadHolds) {
	keep_file_at_crash();
	infos(0, 2);
	engine.at_file_call("store_buffer", [this] { engine.crash(); });
	entry(3, Value("T"), "e2"); // an ERROR: the batch goes to the file
	EXPECT_EQ(engine.crashes(), 1);
	EXPECT_TRUE(report_complete());
	EXPECT_TRUE(at_crash.empty()) << at_crash;
	// In the test the process lives on; the batch it was writing lands once.
	EXPECT_EQ(lines().size(), 3u);
}

// A crash while the thread holds the singleton's lock exclusively (inside
// set_log_path, opening the new file): the file lock is this thread's, so the
// buffer stays as it is; no wait, no second fault.
TEST_F(EngineLogTest, CrashWhileOpeningUnderTheExclusiveLock) {
	keep_file_at_crash();
	infos(0, 2);
	engine.at_file_call("open", [this] { engine.crash(); });
	log_call("set_log_path", {Value("user://logs/other.jsonl")});
	EXPECT_EQ(engine.crashes(), 1);
	EXPECT_TRUE(report_complete());
	EXPECT_EQ(buffer_count(), 2);
}

// A crash while the thread holds the singleton's lock exclusively but no file
// lock (printing the suppression notice): the crash path opens the file under
// that hold and writes.
TEST_F(EngineLogTest, CrashDuringTheSuppressionNoticeStillWrites) {
	keep_file_at_crash();
	infos(0, 2);
	engine.set_output_hook([this](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print && contains(m.description, "Log: suppressing: ")) {
			engine.crash();
		}
	});
	log_call("suppress", {Value(2)});
	engine.set_output_hook({});
	EXPECT_EQ(split_lines(at_crash), records(0, 2));
}

// A crash on the thread that is printing an entry's ERROR console line, under
// the shared lock: the records before it are written.
TEST_F(EngineLogTest, CrashWhilePrintingAnEntry) {
	keep_file_at_crash();
	infos(0, 2);
	engine.set_output_hook([this](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::error && contains(m.description, "doomed")) {
			engine.crash();
		}
	});
	entry(3, Value("T"), "doomed");
	engine.set_output_hook({});
	EXPECT_EQ(split_lines(at_crash), records(0, 2));
}

#if !defined(_WIN32)
// The process really dies (abort, as the engine's handler ends); the file it
// leaves holds the records. The child of the death test is a fork of this one.
TEST_F(EngineLogTest, TheRecordsOutliveTheProcess) {
	testing::FLAGS_gtest_death_test_style = "fast";
	infos(0, 5);
	EXPECT_DEATH(
	        {
		        engine.crash();
		        std::abort();
	        },
	        "Program crashed with signal 11");
	EXPECT_EQ(lines(), records(0, 5));
	log_call("set_enable_jsonl", {Value(false)});
	log_call("drain"); // this process's copy of the buffer would write the records again
}
#endif

// ---- Engine errors in the log

TEST_F(EngineLogTest, CaptureIsOffByDefault) {
	EXPECT_FALSE(log_call("get_capture_engine_errors").as_bool());
	engine.push_error("not a record");
	engine.push_warning("nor this");
	EXPECT_EQ(buffer_count(), 0);
	capture(true);
	EXPECT_TRUE(log_call("get_capture_engine_errors").as_bool());
	capture(false);
	engine.push_error("still not");
	EXPECT_EQ(buffer_count(), 0);
}

TEST_F(EngineLogTest, PushErrorIsAQuietEngineRecordThatFlushes) {
	capture(true);
	infos(0, 2);
	engine.clear_output();
	engine.push_error("Inventory slot out of range");
	EXPECT_EQ(buffer_count(), 0);
	const std::vector<std::string> got = lines();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2), records(0, 2));
	const auto error = json::parse(got[2]);
	ASSERT_TRUE(error.has_value()) << got[2];
	EXPECT_EQ(error->member("tag")->text, "Engine");
	EXPECT_EQ(error->member("level")->text, "ERROR");
	EXPECT_EQ(error->member("message")->text, "Inventory slot out of range");
	const json::Value *attached = error->member("attached");
	ASSERT_NE(attached, nullptr);
	EXPECT_EQ(attached->member("function")->text, "push_error");
	EXPECT_EQ(attached->member("file")->text, "core/variant/variant_utility.cpp");
	EXPECT_EQ(attached->member("line")->text, "1098");
	// The engine printed it; the library adds no line of its own.
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(engine.errors().size(), 1u) << describe(engine.errors());
	EXPECT_TRUE(engine.library_errors().empty()) << describe(engine.library_errors());
}

struct ErrorCase {
	const char *name;
	int64_t type;
	const char *code;
	const char *rationale;
	const char *level;
	const char *message;
	bool flushed;
};

void PrintTo(const ErrorCase &c, std::ostream *os) {
	*os << c.name;
}

class EngineErrorKinds : public EngineLogTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(EngineErrorKinds, BecomeRecordsOfTheirLevel) {
	const ErrorCase &c = GetParam();
	capture(true);
	engine.report_engine_error(c.type == 1 ? fake::Output::warning : fake::Output::error, c.code, c.rationale, "_ready",
	        "res://player.gd", 12, c.type);
	if (!c.flushed) {
		EXPECT_EQ(buffer_count(), 1);
		log_call("drain");
	}
	const std::vector<std::string> got = lines();
	ASSERT_EQ(got.size(), 1u);
	const auto r = json::parse(got[0]);
	ASSERT_TRUE(r.has_value());
	EXPECT_EQ(r->member("level")->text, c.level);
	EXPECT_EQ(r->member("message")->text, c.message);
	EXPECT_EQ(r->member("attached")->member("file")->text, "res://player.gd");
	EXPECT_EQ(r->member("attached")->member("line")->text, "12");
}

INSTANTIATE_TEST_SUITE_P(Types, EngineErrorKinds,
        testing::Values(
                ErrorCase{"Error", 0, "Condition \"x\" is true.", "", "ERROR", "Condition \"x\" is true.", true},
                ErrorCase{"Warning", 1, "Unused variable", "", "WARNING", "Unused variable", false},
                ErrorCase{"Script", 2, "Invalid call", "Nonexistent function 'jump'.", "ERROR",
                        "Nonexistent function 'jump'.", true},
                ErrorCase{"Shader", 3, "Shader compile", "", "ERROR", "Shader compile", true},
                ErrorCase{"RationaleWins", 0, "Index p_index = 9 is out of bounds.", "Slot 9 of 8", "ERROR",
                        "Slot 9 of 8", true}),
        [](const testing::TestParamInfo<ErrorCase> &param_info) { return std::string(param_info.param.name); });

// The library's console lines for WARNING, ERROR and FATAL entries and its
// own reports reach the engine's loggers too; none comes back as a record.
TEST_F(EngineLogTest, TheLibrarysOwnLinesNeverComeBack) {
	capture(true);
	entry(2, Value("T"), "w");
	entry(3, Value("T"), "e");
	entry(4, Value("T"), "f");
	EXPECT_EQ(lines(), (std::vector<std::string>{
	                           record("T", "WARNING", "w"), record("T", "ERROR", "e"), record("T", "FATAL", "f")}));
	log_call("set_log_path", {Value("user://no/such/folder/x.jsonl")}); // "Failed to open log file: ..."
	EXPECT_EQ(buffer_count(), 0);
	ASSERT_FALSE(engine.library_errors().empty());
}

TEST_F(EngineLogTest, CapturedRecordsPassTheSuppressionGate) {
	capture(true);
	log_call("set_suppression", {Value(3)});
	engine.push_warning("quiet");
	EXPECT_EQ(buffer_count(), 0);
	engine.push_error("loud");
	EXPECT_EQ(lines().size(), 1u);
}

// Engine errors that arrive while this thread is inside the library's own
// work: the record is kept, nothing waits on itself, nothing recurses.
TEST_F(EngineLogTest, AnErrorDuringTheBatchWriteWaitsForTheNextFlush) {
	capture(true);
	infos(0, 2);
	engine.at_file_call("store_buffer", [this] { engine.push_error("disk hiccup"); });
	log_call("drain");
	EXPECT_EQ(lines(), records(0, 2));
	EXPECT_EQ(buffer_count(), 1);
	log_call("drain");
	ASSERT_EQ(lines().size(), 3u);
	EXPECT_TRUE(contains(lines()[2], "disk hiccup"));
}

TEST_F(EngineLogTest, AnErrorWhileASetterHoldsTheLockExclusively) {
	capture(true);
	info("e0");
	engine.at_file_call("open", [this] { engine.push_error("open hiccup"); });
	log_call("set_log_path", {Value(DEFAULT_PATH)});
	EXPECT_EQ(buffer_count(), 2); // the ERROR's flush waits: the file lock is this thread's
	log_call("drain");
	const std::vector<std::string> got = lines();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], record("T", "INFO", "e0"));
	EXPECT_TRUE(contains(got[1], "open hiccup"));
}

TEST_F(EngineLogTest, AnErrorWhileThePipelinePrints) {
	capture(true);
	engine.set_output_hook([this](fake::Output kind, const fake::Message &m) {
		if (kind == fake::Output::print && contains(m.description, "e0")) {
			engine.push_error("during print");
		}
	});
	info("e0");
	engine.set_output_hook({});
	// The captured ERROR, made while e0 printed, flushed the buffer that e0 then joined.
	EXPECT_EQ(buffer_count(), 1);
	log_call("drain");
	const std::vector<std::string> got = lines();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_TRUE(contains(got[0], "during print"));
	EXPECT_EQ(got[1], record("T", "INFO", "e0"));
}

// ---- A script frees "Log"

TEST_F(EngineLogTest, LogFreeWritesTheBufferAndLaterEntriesSayItOnce) {
	infos(0, 2);
	ASSERT_TRUE(engine.script_free(log));
	log = nullptr;
	EXPECT_EQ(lines(), records(0, 2));
	EXPECT_EQ(engine.freed_instances("Log"), 1);
	for (int i = 0; i < 3; ++i) {
		fake::CallResult r = engine.call("Log", "error", {Value("T"), Value("after")});
		ASSERT_TRUE(r.ok());
	}
	EXPECT_EQ(descriptions(engine.library_errors()), std::vector<std::string>{FREED});
	// The engine logger has no singleton to feed: neither errors nor a crash touch it.
	engine.push_error("after free");
	engine.crash();
	EXPECT_TRUE(report_complete());
	engine.clear_output();
	engine.stop();
	engine.unload();
	EXPECT_EQ(engine.freed_instances("Log"), 1) << "teardown destroyed \"Log\" again";
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_EQ(lines(), records(0, 2));
	// TearDown checks that nothing leaked and nothing stayed registered.
}

// The engine can make more objects of the class (ClassDB.instantiate("Log")):
// only the singleton's free is a script's Log.free().
TEST_F(EngineLogTest, FreeingAnotherObjectOfTheClassLeavesTheSingletonAlone) {
	infos(0, 2);
	fake::Object *other = engine.instantiate("Log").as_object();
	ASSERT_NE(other, log);
	ASSERT_TRUE(engine.script_free(other));
	EXPECT_EQ(engine.freed_instances("Log"), 1);
	info("after the other went");
	log_call("drain");
	std::vector<std::string> expected = records(0, 2);
	expected.push_back(record("T", "INFO", "after the other went"));
	EXPECT_EQ(lines(), expected);
	EXPECT_TRUE(engine.library_errors().empty()) << describe(engine.library_errors());
	engine.stop();
	EXPECT_EQ(engine.freed_instances("Log"), 2) << "teardown left the singleton";
	engine.unload();
}

TEST_F(EngineLogTest, AnObjectOfTheClassMadeAfterLogFreeIsNoSingletonAtTeardown) {
	infos(0, 2);
	ASSERT_TRUE(engine.script_free(log));
	log = nullptr;
	fake::Object *other = engine.instantiate("Log").as_object();
	engine.clear_output();
	// Teardown must neither destroy the freed singleton again nor take the other for it.
	engine.stop();
	EXPECT_EQ(engine.freed_instances("Log"), 1);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	ASSERT_TRUE(engine.script_free(other));
	EXPECT_EQ(engine.freed_instances("Log"), 2);
	engine.unload();
	EXPECT_EQ(lines(), records(0, 2));
}

TEST_F(EngineLogTest, ANewStartAfterLogFreeWorksAsUsual) {
	ASSERT_TRUE(engine.script_free(log));
	engine.stop();
	engine.unload();
	ASSERT_TRUE(engine.boot(LIBRARY));
	log = engine.singleton("Log");
	ASSERT_NE(log, nullptr);
	engine.clear_output();
	info("again");
	log_call("drain");
	EXPECT_EQ(lines(), std::vector<std::string>{record("T", "INFO", "again")});
	EXPECT_TRUE(engine.library_errors().empty()) << describe(engine.library_errors());
}

} // namespace
} // namespace sorvic_test
