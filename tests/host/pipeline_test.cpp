// The road of a finished entry: the level gate, the clock, the console line
// with its severity, the buffer and when it goes to the file.
#include "log_support.h"

namespace sorvic_test {
namespace {

// Adds to the booted engine the logs folder the default path needs, and a reader that reduces the
// file to its messages, so tests can compare order and content without whole records.
class Pipeline : public LogTest {
protected:
	void SetUp() override {
		// The base goes first: it boots the engine, and the folder's place is asked of that
		// engine.
		LogTest::SetUp();
		make_logs_folder();
	}
	// Takes what lies between the 11 characters of "message":" and the next quote, so it suits
	// only records that have the field and messages without quotes. A file that isn't there reads
	// as empty and gives an empty list, which lets tests compare before the first flush.
	std::vector<std::string> messages_in_file() {
		std::vector<std::string> out;
		for (const std::string &line : lines()) {
			const size_t at = line.find("\"message\":\"");
			const size_t from = at + 11;
			out.push_back(line.substr(from, line.find('"', from) - from));
		}
		return out;
	}
};

// No size is set here, so this pins the default of 32: 31 entries wait and the next one sends them
// all.
TEST_F(Pipeline, FlushesWhenTheBufferReachesItsSize) {
	std::vector<std::string> sent;
	for (int i = 0; i < 31; ++i) {
		sent.push_back(std::to_string(i));
		info(sent.back());
	}
	EXPECT_EQ(buffer_count(), 31);
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty()) << "the file is untouched below the size";
	EXPECT_FALSE(exists());
	sent.push_back("31");
	info("31");
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_EQ(messages_in_file(), sent);
}

struct Trigger {
	int level;
	bool flushes;
};

// The first three levels leave three entries each, so nine wait when ERROR's turn comes. Its own
// three make twelve and all go together; FATAL then writes just its three. Twelve stays under the
// default size of 32, so only the level can have caused the flush.
TEST_F(Pipeline, ErrorAndFatalFlushEverythingBeforeThemOtherLevelsDont) {
	const Trigger cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
	std::vector<std::string> written;
	std::vector<std::string> waiting;
	for (const Trigger &c : cases) {
		SCOPED_TRACE(LEVEL_NAMES[c.level]);
		const std::string name = LEVEL_NAMES[c.level];
		info(name + " a");
		info(name + " b");
		entry(c.level, Value("T"), name + " c");
		waiting.insert(waiting.end(), {name + " a", name + " b", name + " c"});
		if (c.flushes) {
			written.insert(written.end(), waiting.begin(), waiting.end());
			waiting.clear();
		}
		EXPECT_EQ(messages_in_file(), written) << "in arrival order";
		EXPECT_EQ(buffer_count(), int64_t(waiting.size()));
	}
}

TEST_F(Pipeline, LevelGateDropsBelowSuppressionWithoutReadingTheClock) {
	// Far above the six entries that end up buffered (3 + 2 + 1 under the first three
	// suppressions), so the size never empties the buffer and the counts add up.
	log_call("set_buffer_size", {Value(1000)});
	int expected_buffered = 0;
	for (int suppression = 0; suppression < 5; ++suppression) {
		log_call("set_suppression", {Value(suppression)});
		for (int level = 0; level < 5; ++level) {
			SCOPED_TRACE(std::string(LEVEL_NAMES[level]) + " under " + LEVEL_NAMES[suppression]);
			// With the switch off, a passing ERROR or FATAL still prints and reads the clock, so
			// the checks below hold for it too; only the buffer count stays.
			log_call("set_enable_jsonl", {Value(level < 3)}); // errors would flush
			engine.clear_output();
			const int ticks = engine.ticks_reads();
			const int dates = engine.datetime_reads();
			const int64_t count = buffer_count();
			entry(level, Value("Gate"), "m");
			const bool passes = level >= suppression;
			// Summed over all three outputs, because the level decides which one gets the line; a
			// dropped entry must reach none.
			const size_t shown = engine.console().size() + engine.warnings().size() + engine.errors().size();
			EXPECT_EQ(shown, passes ? 1u : 0u);
			EXPECT_EQ(engine.ticks_reads(), ticks + (passes ? 1 : 0));
			EXPECT_EQ(engine.datetime_reads(), dates + (passes ? 1 : 0));
			expected_buffered += passes && level < 3 ? 1 : 0;
			EXPECT_EQ(buffer_count(), count + (passes && level < 3 ? 1 : 0));
		}
	}
	EXPECT_EQ(buffer_count(), expected_buffered);
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
}

TEST_F(Pipeline, JsonlOffPrintsButKeepsEarlierRecordsUntilDrain) {
	info("kept 1");
	info("kept 2");
	log_call("set_enable_jsonl", {Value(false)});
	EXPECT_FALSE(log_call("get_enable_jsonl").as_bool());
	EXPECT_EQ(buffer_count(), 2) << "switching off empties nothing";
	engine.clear_output();
	info("console only");
	entry(3, Value("T"), "error console only");
	EXPECT_EQ(engine.console().size(), 1u);
	EXPECT_EQ(engine.library_errors().size(), 1u);
	EXPECT_EQ(buffer_count(), 2);
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty()) << "an ERROR entry flushes nothing with the switch off";
	// An explicit drain writes what was buffered before the switch went off, though it is still
	// off.
	log_call("drain");
	EXPECT_EQ(messages_in_file(), (std::vector<std::string>{"kept 1", "kept 2"}));
	EXPECT_EQ(buffer_count(), 0);
}

TEST_F(Pipeline, BufferSizeOneWritesEachEntryAtOnce) {
	log_call("set_buffer_size", {Value(1)});
	for (int i = 0; i < 3; ++i) {
		info("n" + std::to_string(i));
		EXPECT_EQ(buffer_count(), 0);
		EXPECT_EQ(lines().size(), size_t(i + 1));
	}
	// The handle stays open between entries, so it takes a flush after each one for the reads
	// above to find its line.
	const auto calls = engine.file_calls(DEFAULT_PATH);
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "open"), 1) << "opened once and kept";
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "flush"), 3);
}

TEST_F(Pipeline, LoweringTheSizeFlushesOnlyOnTheNextEntry) {
	for (int i = 0; i < 5; ++i) {
		info(std::to_string(i));
	}
	log_call("set_buffer_size", {Value(3)});
	EXPECT_EQ(buffer_count(), 5);
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	// The size is compared when an entry arrives, not in the setter. This one makes six against a
	// size of three, so the comparison has to be "at least": a test for equality would never
	// match.
	info("5");
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_EQ(messages_in_file(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(Pipeline, TimestampAndTicksAreReadOnceAndShared) {
	// The largest unsigned 64-bit value, which would come out as -1 if it passed through a signed
	// integer on its way to the console or the file.
	engine.set_ticks_msec(18446744073709551615ull);
	// The two times differ by two hours, so the output shows which was used: the first, with a Z
	// added.
	engine.set_datetime("2030-01-02T03:04:05", "2030-01-02T05:04:05");
	log_call("set_text_format", {Value("{timestamp} {ticks_msec} {message}")});
	const int ticks = engine.ticks_reads();
	const int dates = engine.datetime_reads();
	// An ERROR entry goes to the file at once, so the record can be read without a drain.
	entry(3, Value("Clock"), "now");
	EXPECT_EQ(engine.ticks_reads(), ticks + 1);
	EXPECT_EQ(engine.datetime_reads(), dates + 1);
	const auto errors = engine.library_errors();
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].description, "2030-01-02T03:04:05Z 18446744073709551615 now");
	EXPECT_EQ(file(),
	        "{\"timestamp\":\"2030-01-02T03:04:05Z\",\"tag\":\"Clock\",\"level\":\"ERROR\",\"message\":\"now\","
	        "\"ticks_msec\":18446744073709551615}\n");
}

struct Severity {
	int level;
	fake::Output kind;
};

TEST_F(Pipeline, ConsoleSeverityFollowsTheLevel) {
	const Severity cases[] = {{0, fake::Output::print}, {1, fake::Output::print}, {2, fake::Output::warning},
	        {3, fake::Output::error}, {4, fake::Output::error}};
	// Leaves out the time and ticks, so the expected line is just the level name and the text.
	log_call("set_text_format", {Value("{level}:{message}")});
	int32_t warning_line = 0;
	int32_t error_line = 0;
	for (const Severity &c : cases) {
		SCOPED_TRACE(LEVEL_NAMES[c.level]);
		engine.clear_output();
		entry(c.level, Value("T"), "text");
		const std::string line = std::string(LEVEL_NAMES[c.level]) + ":text";
		const auto console = engine.console();
		const auto warnings = engine.warnings();
		const auto errors = engine.errors();
		// One line over all three outputs: a warning that was also printed would fail here.
		EXPECT_EQ(console.size() + warnings.size() + errors.size(), 1u);
		if (c.kind == fake::Output::print) {
			EXPECT_EQ(console, std::vector<std::string>{line});
			continue;
		}
		const auto &reported = c.kind == fake::Output::warning ? warnings : errors;
		ASSERT_EQ(reported.size(), 1u);
		const fake::Message &m = reported[0];
		EXPECT_EQ(m.description, line) << "the engine adds its own prefix, the library nothing";
		EXPECT_EQ(m.function, CONSOLE_SITE);
		EXPECT_TRUE(contains(m.file, "logger.cpp")) << m.file;
		EXPECT_GT(m.line, 0);
		EXPECT_FALSE(m.editor_notify);
		(c.kind == fake::Output::warning ? warning_line : error_line) = m.line;
	}
	// ERROR and FATAL both set error_line, so the last one is compared. Neither value can still be
	// its initial 0, as each reported line was checked to be above 0.
	EXPECT_NE(warning_line, error_line) << "warnings and errors come from two statements";
}

TEST_F(Pipeline, RecordCarriesThePairsOnlyWhenThereAreSome) {
	log_call("set_buffer_size", {Value(1)});
	info("bare");
	{
		// Holding the builder in b keeps the entry open for the attach. It is finished when b goes
		// at the closing brace, so the block must end before the file and the console are read.
		Value b = engine.call("Log", "info", {Value("T"), Value("paired")}).value;
		// The integer 100 becomes the string "100" in the record, but stands without quotes as
		// hp=100 on the console.
		engine.call(b.as_object(), "attach", {Value("hp"), Value(100)});
	}
	EXPECT_EQ(lines(),
	        (std::vector<std::string>{record("T", "INFO", "bare"), record("T", "INFO", "paired", "{\"hp\":\"100\"}")}));
	// The tag column is tag_width + 2 = 34 wide; without pairs the tab before them goes too.
	EXPECT_EQ(engine.console().front(), std::string(TIMESTAMP) + "\t1234\tINFO\t" + std::string(31, ' ') + "[T]\tbare");
	EXPECT_EQ(engine.console().back(),
	        std::string(TIMESTAMP) + "\t1234\tINFO\t" + std::string(31, ' ') + "[T]\tpaired\thp=100");
}

} // namespace
} // namespace sorvic_test
