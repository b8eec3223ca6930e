// The context ring: entries the gates stop are kept in memory and written,
// marked, ahead of the next error or at a crash, in their place among the
// records that passed, each once.
#include "log_support.h"

namespace sorvic_test {
namespace {

constexpr int WARNING = 2;
constexpr int ERROR = 3;

class Context : public LogTest {
protected:
	explicit Context(fake::Options options = {}) : LogTest(std::move(options)) {}
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}
	void context_size(int count) { log_call("set_context_size", {Value(count)}); }
	void warning(const std::string &message) { entry(WARNING, Value("T"), message); }
	void error(const std::string &message) { entry(ERROR, Value("T"), message); }
	void use_path(const std::string &path) { log_call("set_log_path", {Value(path)}); }
};

TEST_F(Context, AnErrorBringsTheLastEntriesTheGateStoppedAheadOfIt) {
	for (const int size : {0, 50}) {
		SCOPED_TRACE(size);
		const std::string path = "user://logs/size" + std::to_string(size) + ".jsonl";
		use_path(path);
		context_size(size);
		log_call("set_suppression", {Value(WARNING)});
		engine.clear_output();
		for (int i = 0; i < 200; ++i) {
			info("i" + std::to_string(i));
		}
		EXPECT_TRUE(engine.console().empty()) << "a kept entry prints nothing";
		EXPECT_EQ(buffer_count(), 0);
		error("boom");
		std::vector<std::string> expected;
		for (int i = 200 - size; i < 200; ++i) {
			expected.push_back(kept_record("T", "INFO", "i" + std::to_string(i)));
		}
		expected.push_back(record("T", "ERROR", "boom"));
		EXPECT_EQ(lines(path), expected);
	}
}

// Records that passed stay where they are (in the file, or in the buffer among
// the kept ones); a kept record goes once, whatever comes after.
TEST_F(Context, RecordsThatPassedAreWrittenOnceAndKeptOnesInTheirPlace) {
	context_size(10);
	log_call("set_suppression", {Value(WARNING)});
	log_call("set_buffer_size", {Value(3)});
	warning("w1");
	info("a");
	warning("w2");
	warning("w3"); // the buffer is full: w1, w2, w3 go to the file, "a" waits
	info("b");
	warning("w4");
	info("b2");
	error("e1");
	info("c");
	error("e2");
	EXPECT_EQ(
	        lines(), (std::vector<std::string>{record("T", "WARNING", "w1"), record("T", "WARNING", "w2"),
	                         record("T", "WARNING", "w3"), kept_record("T", "INFO", "a"), kept_record("T", "INFO", "b"),
	                         record("T", "WARNING", "w4"), kept_record("T", "INFO", "b2"), record("T", "ERROR", "e1"),
	                         kept_record("T", "INFO", "c"), record("T", "ERROR", "e2")}));

	// An entry that passed takes its place among the recent ones: a ring of
	// two after one kept and two passed holds nothing to write.
	context_size(2);
	info("dropped");
	warning("w5");
	warning("w6");
	error("e3");
	EXPECT_EQ(split_lines(file()).back(), record("T", "ERROR", "e3"));
	EXPECT_EQ(lines().size(), 13u);
}

TEST_F(Context, WhatATagsLevelStopsIsKeptAndACapturedEngineErrorBringsIt) {
	context_size(5);
	log_call("set_tag_suppression", {Value("Noisy"), Value(ERROR)});
	entry(1, Value("Noisy"), "n1");
	entry(1, Value("Calm"), "c1");
	log_call("set_capture_engine_errors", {Value(true)});
	engine.push_error("Inventory slot out of range");
	const std::vector<std::string> got = lines();
	ASSERT_EQ(got.size(), 3u) << file();
	EXPECT_EQ(got[0], kept_record("Noisy", "INFO", "n1"));
	EXPECT_EQ(got[1], record("Calm", "INFO", "c1"));
	EXPECT_TRUE(contains(got[2], "\"tag\":\"Engine\",\"level\":\"ERROR\"")) << got[2];
	EXPECT_FALSE(contains(got[2], "context")) << got[2];
}

TEST_F(Context, OffByDefaultAndOnAStoppedEntryCostsItsRecordAlone) {
	EXPECT_EQ(log_call("get_context_size").as_int(), 0);
	log_call("set_suppression", {Value(WARNING)});
	const auto stopped_entry_reads = [&] {
		const int ticks = engine.ticks_reads();
		const int dates = engine.datetime_reads();
		info("stopped");
		return std::pair(engine.ticks_reads() - ticks, engine.datetime_reads() - dates);
	};
	EXPECT_EQ(stopped_entry_reads(), std::pair(0, 0));
	context_size(4);
	engine.clear_output();
	EXPECT_EQ(stopped_entry_reads(), std::pair(1, 1)) << "the clock, read once for the record";
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	context_size(-3);
	EXPECT_EQ(log_call("get_context_size").as_int(), 0);
	error("alone");
	EXPECT_EQ(lines(), (std::vector<std::string>{record("T", "ERROR", "alone")})) << "turning it off lets them go";
}

// The crash path writes the kept records with the buffered ones, in their
// order, after what the file holds; a full ring has let its oldest go.
TEST_F(Context, ACrashWritesTheKeptRecordsAmongTheBufferedOnes) {
	std::string at_crash;
	engine.on_crash([&] { at_crash = file(); });
	context_size(3);
	log_call("set_suppression", {Value(WARNING)});
	warning("written");
	log_call("drain");
	for (const char *message : {"k1", "k2", "k3"}) {
		info(message);
	}
	warning("buffered");
	info("k4");
	engine.crash();
	EXPECT_EQ(split_lines(at_crash),
	        (std::vector<std::string>{record("T", "WARNING", "written"), kept_record("T", "INFO", "k3"),
	                record("T", "WARNING", "buffered"), kept_record("T", "INFO", "k4")}));
}

TEST_F(Context, ACrashWithOnlyKeptRecordsOpensTheFileForThem) {
	std::string at_crash;
	engine.on_crash([&] { at_crash = file(); });
	context_size(2);
	log_call("set_suppression", {Value(WARNING)});
	log_call("set_enable_jsonl", {Value(false)});
	info("k0"); // file output off: not kept
	log_call("set_enable_jsonl", {Value(true)});
	info("k1");
	engine.crash();
	EXPECT_EQ(split_lines(at_crash), (std::vector<std::string>{kept_record("T", "INFO", "k1")}));
}

fake::Options under_debugger() {
	fake::Options options;
	options.debugger_active = true;
	return options;
}

// Whether a record reached the file while file output was on.
class CrashUnderDebugger : public Context, public testing::WithParamInterface<bool> {
protected:
	CrashUnderDebugger() : Context(under_debugger()) {}
};

// Under the editor's debugger a stopped entry is kept for the editor alone
// while file output is off: a crash writes it to no file, nor opens one.
TEST_P(CrashUnderDebugger, WithFileOutputOffWritesNoKeptRecord) {
	const bool written_before = GetParam();
	std::string at_crash;
	engine.on_crash([&] { at_crash = file(); });
	context_size(3);
	log_call("set_suppression", {Value(WARNING)});
	if (written_before) {
		warning("written");
	}
	log_call("set_enable_jsonl", {Value(false)});
	for (const char *message : {"k1", "k2", "k3", "k4"}) {
		info(message); // the ring fills and lets k1 go
	}
	const std::vector<std::string> calls = engine.file_calls(DEFAULT_PATH);
	engine.crash();
	ASSERT_EQ(engine.crashes(), 1);
	EXPECT_EQ(engine.file_calls(DEFAULT_PATH), calls) << "the crash touches no file";
	if (written_before) {
		EXPECT_EQ(split_lines(at_crash), (std::vector<std::string>{record("T", "WARNING", "written")}));
	} else {
		EXPECT_FALSE(exists());
		EXPECT_EQ(calls, std::vector<std::string>{});
	}
}

INSTANTIATE_TEST_SUITE_P(FileOutputOff, CrashUnderDebugger, testing::Bool(),
        [](const testing::TestParamInfo<bool> &param_info) { return param_info.param ? "AfterAWrite" : "NoFileYet"; });

} // namespace
} // namespace sorvic_test
