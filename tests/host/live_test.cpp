// Records to the editor while the engine's debugger is active: one message per
// record while they come slowly, groups when many come in one frame, numbers
// that show what the engine's queue dropped, every record in the file at
// once; and where script entries were made.
#include "json_check.h"
#include "log_support.h"

namespace sorvic_test {
namespace {

constexpr const char *RECORDS_MESSAGE = "sorvic_logger:records";
// What the library sends one by one in a frame, and at most in one group.
constexpr size_t STRAIGHT_PER_FRAME = 16;
constexpr size_t GROUP_RECORDS = 256;

const std::vector<fake::ScriptFrame> MAIN_STACK = {{"res://main.gd", 20, "_tick"}, {"res://main.gd", 5, "_ready"}};

struct LiveRecord {
	std::string json_text;
	std::string file;
	int64_t line = 0;
	std::string function;
};

struct RecordsMessage {
	int64_t first_sequence = 0;
	std::vector<LiveRecord> records;
};

fake::Options under_debugger(size_t queue_limit = 0) {
	fake::Options options;
	options.debugger_active = true;
	options.debugger_queue_limit = queue_limit;
	return options;
}

class Live : public LogTest {
protected:
	explicit Live(fake::Options options = under_debugger()) : LogTest(std::move(options)) {}
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}

	// The messages the debugger's thread would send now, each checked for the protocol's shape.
	std::vector<RecordsMessage> messages() {
		std::vector<RecordsMessage> out;
		for (const fake::DebuggerMessage &m : engine.take_debugger_messages()) {
			EXPECT_EQ(m.name, RECORDS_MESSAGE);
			const std::vector<Value> data = m.data.as_array();
			EXPECT_EQ(data.size(), 2u);
			if (data.size() != 2) {
				continue;
			}
			RecordsMessage message;
			message.first_sequence = data[0].as_int();
			for (const Value &item : data[1].as_array()) {
				const std::vector<Value> fields = item.as_array();
				EXPECT_EQ(fields.size(), 4u);
				if (fields.size() == 4) {
					EXPECT_EQ(fields[2].type(), gde::TYPE_INT);
					message.records.push_back(
					        {fields[0].as_string(), fields[1].as_string(), fields[2].as_int(), fields[3].as_string()});
				}
			}
			out.push_back(std::move(message));
		}
		return out;
	}
	// Every record of `sent`, in order, after checking that the numbers run on without a gap from `first`.
	static std::vector<LiveRecord> contiguous(const std::vector<RecordsMessage> &sent, int64_t first = 0) {
		std::vector<LiveRecord> out;
		int64_t next = first;
		for (const RecordsMessage &m : sent) {
			EXPECT_EQ(m.first_sequence, next);
			next += int64_t(m.records.size());
			out.insert(out.end(), m.records.begin(), m.records.end());
		}
		return out;
	}
	static std::vector<std::string> texts(const std::vector<LiveRecord> &records) {
		std::vector<std::string> out;
		for (const LiveRecord &r : records) {
			out.push_back(r.json_text);
		}
		return out;
	}
	void infos(int count, const std::string &prefix = "m") {
		for (int i = 0; i < count; ++i) {
			info(prefix + std::to_string(i));
		}
	}
};

TEST_F(Live, EachRecordGoesAtOnceAsItsFileLineAndIsWrittenAtOnce) {
	entry(1, Value("Net"), "connected");
	entry(2, Value("Net"), "slow");
	const std::vector<RecordsMessage> first = messages();
	ASSERT_EQ(first.size(), 2u);
	EXPECT_EQ(first[0].records.size(), 1u);
	EXPECT_EQ(first[1].records.size(), 1u);
	const std::vector<LiveRecord> sent = contiguous(first);
	// The editor's Stop kills the game: the file already has both, though the buffer holds 32.
	EXPECT_EQ(texts(sent), lines());
	EXPECT_EQ(texts(sent),
	        (std::vector<std::string>{record("Net", "INFO", "connected"), record("Net", "WARNING", "slow")}));
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_EQ(log_call("get_buffer_size").as_int(), 32);
	log_call("set_buffer_size", {Value(8)});
	EXPECT_EQ(log_call("get_buffer_size").as_int(), 8);
	// Made outside a script: no source.
	EXPECT_EQ(sent[0].file, "");
	EXPECT_EQ(sent[0].line, 0);
	EXPECT_EQ(sent[0].function, "");
	// A later record goes on with the next number.
	info("later");
	EXPECT_EQ(messages().at(0).first_sequence, 2);
}

TEST_F(Live, RecordsGoWithFileOutputOff) {
	log_call("set_enable_jsonl", {Value(false)});
	info("only live");
	const std::vector<LiveRecord> sent = contiguous(messages());
	EXPECT_EQ(texts(sent), (std::vector<std::string>{record("T", "INFO", "only live")}));
	EXPECT_FALSE(exists());
}

TEST_F(Live, SuppressedEntriesSendNothing) {
	log_call("suppress", {Value(2)});
	engine.clear_output();
	info("dropped");
	EXPECT_TRUE(messages().empty());
}

// Kept entries reach the editor with their error, ahead of it, as they reach
// the file; with file output off, the editor alone.
TEST_F(Live, KeptEntriesGoAheadOfTheirError) {
	log_call("set_context_size", {Value(2)});
	log_call("suppress", {Value(2)});
	for (const bool file_output : {true, false}) {
		SCOPED_TRACE(file_output);
		log_call("set_enable_jsonl", {Value(file_output)});
		infos(3, file_output ? "f" : "l");
		EXPECT_TRUE(messages().empty()) << "kept, not sent";
		entry(3, Value("T"), "boom");
		const std::string p = file_output ? "f" : "l";
		EXPECT_EQ(texts(contiguous(messages(), file_output ? 0 : 3)),
		        (std::vector<std::string>{
		                kept_record("T", "INFO", p + "1"), kept_record("T", "INFO", p + "2"), record("T", "ERROR", "boom")}));
	}
	EXPECT_EQ(lines().size(), 3u) << "the file has the first error's alone";
}

TEST_F(Live, ManyInOneFrameGoInGroupsAndTheRestAtTheEndOfTheFrame) {
	constexpr int COUNT = 1000;
	infos(COUNT);
	std::vector<RecordsMessage> sent = messages();
	const size_t full_groups = (COUNT - STRAIGHT_PER_FRAME) / GROUP_RECORDS;
	ASSERT_EQ(sent.size(), STRAIGHT_PER_FRAME + full_groups);
	for (size_t i = 0; i < sent.size(); ++i) {
		EXPECT_EQ(sent[i].records.size(), i < STRAIGHT_PER_FRAME ? 1u : GROUP_RECORDS) << i;
	}
	// One call at the end of the frame sends the rest.
	EXPECT_EQ(engine.queued_calls(), 1);
	EXPECT_EQ(engine.flush_message_queue(), 1);
	std::vector<RecordsMessage> rest = messages();
	ASSERT_EQ(rest.size(), 1u);
	EXPECT_EQ(rest[0].records.size(), (COUNT - STRAIGHT_PER_FRAME) % GROUP_RECORDS);
	sent.insert(sent.end(), rest.begin(), rest.end());
	const std::vector<LiveRecord> all = contiguous(sent);
	EXPECT_EQ(texts(all), lines());
	ASSERT_EQ(all.size(), size_t(COUNT));
	EXPECT_EQ(all.back().json_text, record("T", "INFO", "m" + std::to_string(COUNT - 1)));
	// The next frame starts one by one again.
	info("next frame");
	const std::vector<RecordsMessage> next = messages();
	ASSERT_EQ(next.size(), 1u);
	EXPECT_EQ(next[0].first_sequence, COUNT);
	EXPECT_EQ(next[0].records.size(), 1u);
}

TEST_F(Live, WhileNoFrameEndsARecordAfterAPauseStillGoesAtOnce) {
	// A thread logs while the main thread, which ends frames, is busy.
	infos(int(STRAIGHT_PER_FRAME) + 2);
	EXPECT_EQ(messages().size(), STRAIGHT_PER_FRAME);
	// 50 ms later the next record sends the waiting group, itself among them.
	engine.set_ticks_msec(TICKS + 50);
	info("later");
	std::vector<RecordsMessage> sent = messages();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].records.size(), 3u);
	// Another pause: with nothing waiting, the record goes alone at once.
	engine.set_ticks_msec(TICKS + 200);
	info("alone");
	sent = messages();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].first_sequence, int64_t(STRAIGHT_PER_FRAME) + 3);
	EXPECT_EQ(sent[0].records.size(), 1u);
	// Records close together wait for the end of the frame again.
	info("soon after");
	EXPECT_TRUE(messages().empty());
}

TEST_F(Live, LargeRecordsTakeNoGroupBeyondItsSize) {
	log_call("set_enable_jsonl", {Value(false)});
	infos(int(STRAIGHT_PER_FRAME));
	EXPECT_EQ(messages().size(), STRAIGHT_PER_FRAME);
	const std::string large(600 * 1024, 'x');
	for (int i = 0; i < 3; ++i) {
		info(large);
	}
	engine.flush_message_queue();
	const std::vector<RecordsMessage> sent = messages();
	// 600 KiB each: no two fit under the 1 MiB a group holds.
	ASSERT_EQ(sent.size(), 3u);
	for (const RecordsMessage &m : sent) {
		EXPECT_EQ(m.records.size(), 1u);
	}
	EXPECT_EQ(contiguous(sent, int64_t(STRAIGHT_PER_FRAME)).size(), 3u);
}

TEST_F(Live, AQuietFrameQueuesOneCallAndAGroupAfterItsEndStillGoes) {
	info("one");
	info("two");
	EXPECT_EQ(engine.queued_calls(), 1);
	EXPECT_EQ(engine.flush_message_queue(), 1);
	EXPECT_EQ(engine.queued_calls(), 0);
	EXPECT_EQ(messages().size(), 2u);
	// The engine runs no call of a Log that is gone; teardown sends what is grouped.
	infos(int(STRAIGHT_PER_FRAME) + 3, "late");
	EXPECT_EQ(messages().size(), STRAIGHT_PER_FRAME);
	engine.stop();
	const std::vector<RecordsMessage> rest = messages();
	ASSERT_EQ(rest.size(), 1u);
	EXPECT_EQ(rest[0].first_sequence, 2 + int64_t(STRAIGHT_PER_FRAME));
	EXPECT_EQ(rest[0].records.size(), 3u);
	engine.unload();
}

class LiveWithFullQueue : public Live {
protected:
	LiveWithFullQueue() : Live(under_debugger(4)) {}
};

TEST_F(LiveWithFullQueue, WhatTheQueueDropsShowsAsAGapInTheNumbers) {
	infos(10);
	EXPECT_EQ(engine.dropped_debugger_messages(), 6);
	const std::vector<RecordsMessage> kept = messages();
	EXPECT_EQ(contiguous(kept).size(), 4u);
	// Once the debugger's thread has sent them, the next record shows the six lost.
	engine.flush_message_queue();
	info("after");
	const std::vector<RecordsMessage> next = messages();
	ASSERT_EQ(next.size(), 1u);
	EXPECT_EQ(next[0].first_sequence, 10);
	// The file has everything.
	EXPECT_EQ(lines().size(), 11u);
}

TEST_F(Live, RecordsCarryWhereTheScriptMadeThem) {
	engine.set_script_stack(MAIN_STACK);
	entry(1, Value("Net"), "one call");
	Value builder = engine.call("Log", "write", {Value("Net")}).value;
	ASSERT_TRUE(engine.call(builder.as_object(), "warning", {Value("chained")}).ok());
	builder = Value();
	const std::vector<LiveRecord> sent = contiguous(messages());
	ASSERT_EQ(sent.size(), 2u);
	for (const LiveRecord &r : sent) {
		EXPECT_EQ(r.file, "res://main.gd");
		EXPECT_EQ(r.line, 20);
		EXPECT_EQ(r.function, "_tick");
	}
	// The record itself is as any other: the source travels beside it.
	EXPECT_EQ(sent[0].json_text, record("Net", "INFO", "one call"));
	EXPECT_EQ(texts(sent), lines());
}

TEST_F(Live, ACapturedScriptErrorCarriesTheScriptPlaceAndItsBacktrace) {
	log_call("set_capture_engine_errors", {Value(true)});
	engine.set_script_stack(MAIN_STACK);
	engine.push_error("Inventory slot out of range");
	const std::vector<LiveRecord> sent = contiguous(messages());
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].file, "res://main.gd");
	EXPECT_EQ(sent[0].line, 20);
	EXPECT_EQ(sent[0].function, "_tick");
	const auto parsed = json::parse(sent[0].json_text);
	ASSERT_TRUE(parsed.has_value()) << sent[0].json_text;
	const json::Value *attached = parsed->member("attached");
	ASSERT_NE(attached, nullptr);
	EXPECT_EQ(attached->member("file")->text, "core/variant/variant_utility.cpp");
	ASSERT_NE(attached->member("script_backtrace"), nullptr) << sent[0].json_text;
	EXPECT_EQ(attached->member("script_backtrace")->text,
	        "GDScript backtrace (most recent call first):\n    [0] _tick (res://main.gd:20)\n    [1] _ready "
	        "(res://main.gd:5)");
	EXPECT_EQ(parsed->member("source"), nullptr);
}

// ---- Outside a debugger run

class NoDebugger : public Live {
protected:
	NoDebugger() : Live(fake::Options{}) {}
};

TEST_F(NoDebugger, NothingIsSentAndRecordsWaitInTheBuffer) {
	engine.set_script_stack(MAIN_STACK);
	infos(3);
	EXPECT_TRUE(engine.take_debugger_messages().empty());
	EXPECT_EQ(engine.queued_calls(), 0);
	// Nor is the caller looked for: no run here needs it.
	EXPECT_EQ(engine.script_backtrace_captures(), 0);
	EXPECT_EQ(buffer_count(), 3);
	EXPECT_FALSE(exists());
	log_call("drain");
	// No source asked for: the records are as they always were.
	EXPECT_EQ(lines(), (std::vector<std::string>{
	                           record("T", "INFO", "m0"), record("T", "INFO", "m1"), record("T", "INFO", "m2")}));
}

TEST_F(NoDebugger, AScriptErrorOutsideADebuggerRunKeepsItsBacktracePair) {
	log_call("set_capture_engine_errors", {Value(true)});
	engine.set_script_stack(MAIN_STACK);
	engine.push_error("boom");
	const auto parsed = json::parse(lines().at(0));
	ASSERT_TRUE(parsed.has_value());
	EXPECT_NE(parsed->member("attached")->member("script_backtrace"), nullptr);
	// Outside a script the engine hands no backtrace over: no pair.
	engine.set_script_stack({});
	engine.push_error("native");
	const auto native = json::parse(lines().at(1));
	ASSERT_TRUE(native.has_value());
	EXPECT_EQ(native->member("attached")->member("script_backtrace"), nullptr);
}

// ---- The Project Settings on where entries were made

struct SourceSettings : testing::Test {
	void boot(const std::string &setting) {
		engine.set_project_setting("sorvic_logger/" + setting, Value(true));
		ASSERT_TRUE(engine.boot(LIBRARY)) << describe(engine.errors());
		std::filesystem::create_directories(engine.os_path("user://logs"));
		ASSERT_TRUE(engine.call(engine.singleton("Log"), "set_buffer_size", {Value(1)}).ok());
	}
	void TearDown() override {
		engine.stop();
		engine.unload();
		EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
	}
	void entry(const std::string &level, const std::string &message) {
		ASSERT_TRUE(engine.call("Log", level, {Value("T"), Value(message)}).ok());
	}
	std::vector<std::string> lines() { return split_lines(read_file(engine.os_path(DEFAULT_PATH))); }
	Engine engine;
};

TEST_F(SourceSettings, RecordSourceAddsASourceMemberToScriptEntriesOnly) {
	boot("files/record_source");
	engine.set_script_stack({{"res://a \"b\".gd", 7, "_on_hit"}});
	entry("info", "in a script");
	engine.set_script_stack({});
	entry("info", "native");
	// The record as always, then the member.
	std::string with_source = record("T", "INFO", "in a script");
	with_source.pop_back();
	with_source += ",\"source\":{\"file\":\"res://a \\\"b\\\".gd\",\"line\":7,\"function\":\"_on_hit\"}}";
	EXPECT_EQ(lines(), (std::vector<std::string>{with_source, record("T", "INFO", "native")}));
	// The console line stays as it was.
	EXPECT_EQ(engine.console().size(), 2u);
	EXPECT_FALSE(contains(engine.console().at(0), "_on_hit"));
}

TEST_F(SourceSettings, ReportScriptSiteNamesTheScriptForWarningsAndErrors) {
	boot("general/report_script_site");
	engine.set_script_stack(MAIN_STACK);
	entry("warning", "low ammo");
	entry("error", "no ammo");
	entry("info", "reloading");
	// Only warnings and above look for their caller.
	EXPECT_EQ(engine.script_backtrace_captures(), 2);
	engine.set_script_stack({});
	entry("error", "native");
	const std::vector<fake::Message> warnings = engine.warnings();
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].function, "_tick");
	EXPECT_EQ(warnings[0].file, "res://main.gd");
	EXPECT_EQ(warnings[0].line, 20);
	EXPECT_FALSE(warnings[0].editor_notify);
	const std::vector<fake::Message> errors = engine.errors();
	ASSERT_EQ(errors.size(), 2u);
	EXPECT_EQ(errors[0].function, "_tick");
	EXPECT_EQ(errors[0].file, "res://main.gd");
	// Made outside a script: the console writer, as by default.
	EXPECT_EQ(errors[1].function, CONSOLE_SITE);
	// The records are unchanged.
	EXPECT_EQ(lines().at(0), record("T", "WARNING", "low ammo"));
}

// Finding the caller costs more than the rest of a dropped entry: only an
// entry that passes the gates, a tag's own level included, looks for it. A
// builder kept while it was below them is written without a source.
TEST_F(SourceSettings, OnlyEntriesThatPassTheGatesLookForTheirCaller) {
	boot("files/record_source");
	engine.set_script_stack({{"res://a.gd", 3, "_ready"}});
	fake::Object *log = engine.singleton("Log");
	ASSERT_TRUE(engine.call(log, "set_suppression", {Value(2)}).ok()); // WARNING
	entry("info", "below the suppression");
	EXPECT_EQ(engine.script_backtrace_captures(), 0);
	ASSERT_TRUE(engine.call(log, "set_tag_suppression", {Value("T"), Value(3)}).ok()); // ERROR for "T"
	entry("warning", "below its tag's level");
	ASSERT_TRUE(engine.call("Log", "warning", {Value("U"), Value("another tag")}).ok());
	EXPECT_EQ(engine.script_backtrace_captures(), 1);
	fake::CallResult kept = engine.call("Log", "info", {Value("U"), Value("kept")});
	ASSERT_TRUE(kept.ok());
	ASSERT_TRUE(engine.call(log, "set_suppression", {Value(0)}).ok());
	kept = fake::CallResult{};
	EXPECT_EQ(engine.script_backtrace_captures(), 1);
	std::string with_source = record("U", "WARNING", "another tag");
	with_source.pop_back();
	with_source += ",\"source\":{\"file\":\"res://a.gd\",\"line\":3,\"function\":\"_ready\"}}";
	EXPECT_EQ(lines(), (std::vector<std::string>{with_source, record("U", "INFO", "kept")}));
}

TEST(SourceDefaults, WarningsNameTheConsoleWriterAndRecordsHaveNoSource) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	std::filesystem::create_directories(engine.os_path("user://logs"));
	engine.set_script_stack(MAIN_STACK);
	ASSERT_TRUE(engine.call("Log", "warning", {Value("T"), Value("w")}).ok());
	ASSERT_TRUE(engine.call(engine.singleton("Log"), "drain", {}).ok());
	ASSERT_EQ(engine.warnings().size(), 1u);
	EXPECT_EQ(engine.warnings()[0].function, CONSOLE_SITE);
	EXPECT_EQ(split_lines(read_file(engine.os_path(DEFAULT_PATH))),
	        (std::vector<std::string>{record("T", "WARNING", "w")}));
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
}

} // namespace
} // namespace sorvic_test
