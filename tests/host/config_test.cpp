// The configuration of "Log": defaults, clamps, the suppression property and
// notice, and calls that would conflict with the calling thread's own hold of
// the singleton's lock.
#include "log_support.h"

#include <functional>
#include <limits>
#include <optional>

namespace sorvic_test {
namespace {

// Holds 61 characters: 56 for the placeholders and the brackets around the tag, plus five real
// tabs. The size check in the first test pins the literal itself, so tabs spelled as backslash and
// t would give 66 and fail there.
const std::string DEFAULT_FORMAT = "{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}";

class Config : public LogTest {};

TEST_F(Config, FreshSingletonHasTheDefaults) {
	EXPECT_EQ(log_call("get_log_path").as_string(), DEFAULT_PATH);
	EXPECT_EQ(engine.call("Log", "default_path", {}).value.as_string(), DEFAULT_PATH);
	EXPECT_EQ(engine.call("Log", "default_format", {}).value.as_string(), DEFAULT_FORMAT);
	EXPECT_EQ(DEFAULT_FORMAT.size(), 61u);
	EXPECT_EQ(log_call("get_text_format").as_string(), DEFAULT_FORMAT);
	EXPECT_EQ(log_call("get_buffer_size").as_int(), 32);
	EXPECT_EQ(log_call("get_tag_width").as_int(), 32);
	EXPECT_TRUE(log_call("get_enable_jsonl").as_bool());
	EXPECT_EQ(buffer_count(), 0);
	EXPECT_EQ(log_call("get_suppression").as_int(), 0);
	// Creating the singleton opens nothing and prints nothing.
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	EXPECT_TRUE(engine.console().empty());
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

struct Clamp {
	const char *setter;
	const char *getter;
	int32_t given;
	int64_t stored;
};

// The cases share one singleton. The first case for each setter starts from the default 32, so a
// setter that ignored a bad value instead of clamping it would leave 32 and fail. The floors
// differ: a buffer holds at least 1 entry, while a tag width may be 0.
TEST_F(Config, SizeAndWidthClamps) {
	constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
	const Clamp cases[] = {
	        {"set_buffer_size", "get_buffer_size", 0, 1},
	        {"set_buffer_size", "get_buffer_size", -5, 1},
	        {"set_buffer_size", "get_buffer_size", MIN, 1},
	        {"set_buffer_size", "get_buffer_size", 1, 1},
	        {"set_buffer_size", "get_buffer_size", 2, 2},
	        {"set_buffer_size", "get_buffer_size", 500, 500},
	        {"set_tag_width", "get_tag_width", -3, 0},
	        {"set_tag_width", "get_tag_width", MIN, 0},
	        {"set_tag_width", "get_tag_width", 0, 0},
	        {"set_tag_width", "get_tag_width", 1, 1},
	        {"set_tag_width", "get_tag_width", 65534, 65534},
	};
	for (const Clamp &c : cases) {
		SCOPED_TRACE(std::string(c.setter) + "(" + std::to_string(c.given) + ")");
		log_call(c.setter, {Value(c.given)});
		EXPECT_EQ(log_call(c.getter).as_int(), c.stored);
	}
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST_F(Config, EmptyTextFormatIsAcceptedAndPrintsEmptyLines) {
	log_call("set_text_format", {Value("")});
	EXPECT_EQ(log_call("get_text_format").as_string(), "");
	info("hidden");
	// One empty string is not an empty list: the entry still prints its line, and the line has no
	// text.
	EXPECT_EQ(engine.console(), std::vector<std::string>{""});
	EXPECT_EQ(engine.call("Log", "default_format", {}).value.as_string(), DEFAULT_FORMAT);
}

TEST_F(Config, StaticDefaultsIgnoreTheCurrentSettings) {
	// The setter opens the new file at once, so its folder has to exist first.
	make_logs_folder();
	log_call("set_log_path", {Value("user://logs/other.jsonl")});
	log_call("set_text_format", {Value("{message}")});
	EXPECT_EQ(log_call("get_log_path").as_string(), "user://logs/other.jsonl");
	EXPECT_EQ(engine.call("Log", "default_path", {}).value.as_string(), DEFAULT_PATH);
	EXPECT_EQ(engine.call("Log", "default_format", {}).value.as_string(), DEFAULT_FORMAT);
}

TEST_F(Config, SuppressionPropertyRejectsOutOfRangeAndKeepsTheValue) {
	// Starts from 2 so that a rejected value that reset the level to 0, or was clamped to 0 or 4,
	// would show. The valid levels are 0 to 4, which makes 5 and -1 the nearest values outside.
	log_call("set_suppression", {Value(2)});
	for (const int bad : {99, 5, -1}) {
		SCOPED_TRACE(bad);
		// Drops the previous pass's error, so the count of one below belongs to this value alone.
		engine.clear_output();
		engine.call(log, "set_suppression", {Value(bad)});
		const auto errors = engine.library_errors();
		ASSERT_EQ(errors.size(), 1u) << describe(errors);
		EXPECT_TRUE(contains(errors[0].description, "invalid Level variant")) << errors[0].description;
		EXPECT_EQ(log_call("get_suppression").as_int(), 2);
	}
	engine.clear_output();
	log_call("set_suppression", {Value(3)});
	EXPECT_EQ(log_call("get_suppression").as_int(), 3);
	EXPECT_TRUE(engine.console().empty()) << "the property prints no notice";
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST_F(Config, SuppressNoticeOnlyWhileVerboseIsInForce) {
	// The notice has an empty tag, hence "[]". The expected lines end in the tab that stands
	// before "{attached}", which is empty here.
	const std::string head = std::string(TIMESTAMP) + "\t" + std::to_string(TICKS) + "\tVERBOSE\t[]\t";
	struct Step {
		int level;
		std::optional<std::string> notice; // the one line printed, if any
		int64_t after;
	};
	// Order matters, as each step starts from the level the one before left. The level in force
	// before the call decides: 0 to 2 prints, 2 to 0 doesn't, 0 to 0 prints again, 0 to 4 prints,
	// and 4 to 4 and 4 to 1 stay quiet.
	const Step steps[] = {
	        {2, head + "Log: suppressing: WARNING\t", 2},
	        {0, std::nullopt, 0},
	        {0, head + "Log: suppressing: VERBOSE\t", 0},
	        {4, head + "Log: suppressing: FATAL\t", 4},
	        {4, std::nullopt, 4},
	        {1, std::nullopt, 1},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE("suppress(" + std::to_string(s.level) + ")");
		engine.clear_output();
		log_call("suppress", {Value(s.level)});
		const std::vector<std::string> expected =
		        s.notice ? std::vector<std::string>{*s.notice} : std::vector<std::string>{};
		EXPECT_EQ(engine.console(), expected);
		EXPECT_EQ(log_call("get_suppression").as_int(), s.after);
	}
	// The notice is no entry: nothing buffered, nothing written.
	EXPECT_EQ(buffer_count(), 0);
	// An empty buffer alone would not prove this, since a record already flushed to the file
	// leaves it empty too.
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST_F(Config, SuppressNoticeFollowsTheTemplateNotTheEntryRules) {
	// No tag column, no tab removal before "{attached}"; the clock is read for the notice.
	log_call("set_text_format", {Value("<{tag}|[{tag}]|{level}|{message}\t{attached}|{ticks_msec}>")});
	engine.set_ticks_msec(42);
	const int ticks = engine.ticks_reads();
	const int dates = engine.datetime_reads();
	log_call("suppress", {Value(3)});
	// Both tags come out empty with no padding, although the tag width is still 32. The tab before
	// the empty "{attached}" stays, and 42 is the tick count set above.
	EXPECT_EQ(engine.console(), std::vector<std::string>{"<|[]|VERBOSE|Log: suppressing: ERROR\t|42>"});
	EXPECT_EQ(engine.ticks_reads(), ticks + 1);
	// The date is read once even though this template has no "{timestamp}".
	EXPECT_EQ(engine.datetime_reads(), dates + 1);
}

TEST_F(Config, SuppressRejectsAnInvalidLevel) {
	engine.call(log, "suppress", {Value(7)});
	EXPECT_TRUE(contains(describe(engine.library_errors()), "invalid Level variant"));
	// VERBOSE is in force, so a valid level would have printed the notice. The silence shows that
	// the level is checked before anything is printed.
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(log_call("get_suppression").as_int(), 0);
}

// A logger of the engine's own output runs on the printing thread, inside the
// library's call: what it calls back into "Log" meets the thread's own hold.
struct ReentryCase {
	const char *what;
	bool during_notice; // the exclusive hold of suppress; otherwise an entry's shared hold
	std::function<void(Engine &, fake::Object *)> call_back;
	// True when the callback's hold conflicts with the outer one: a setter or drain inside a
	// shared hold, or anything at all, even a getter, inside the exclusive one.
	bool refused;
};

class ConfigReentry : public LogTest {};

TEST_F(ConfigReentry, ConflictsWithTheOwnHoldFailWithAnErrorAndNoDeadlock) {
	const ReentryCase cases[] = {
	        {"set_buffer_size during an entry", false,
	                [](Engine &e, fake::Object *l) { e.call(l, "set_buffer_size", {Value(5)}); }, true},
	        {"drain during an entry", false, [](Engine &e, fake::Object *l) { e.call(l, "drain", {}); }, true},
	        {"suppress during an entry", false, [](Engine &e, fake::Object *l) { e.call(l, "suppress", {Value(3)}); },
	                true},
	        {"get_buffer_size during an entry", false,
	                [](Engine &e, fake::Object *l) { e.call(l, "get_buffer_size", {}); }, false},
	        {"get_buffer_count during the notice", true,
	                [](Engine &e, fake::Object *l) { e.call(l, "get_buffer_count", {}); }, true},
	        {"set_tag_width during the notice", true,
	                [](Engine &e, fake::Object *l) { e.call(l, "set_tag_width", {Value(3)}); }, true},
	};
	for (const ReentryCase &c : cases) {
		SCOPED_TRACE(c.what);
		bool armed = true;
		engine.set_output_hook([&](fake::Output, const fake::Message &) {
			// Disarms before calling back, so output caused by the callback finds the hook spent
			// and doesn't call back again.
			if (std::exchange(armed, false)) {
				c.call_back(engine, log);
			}
		});
		engine.clear_output();
		if (c.during_notice) {
			// Level 0 prints the notice because VERBOSE is in force, and leaves VERBOSE in force,
			// so the next case gets its notice too.
			log_call("suppress", {Value(0)});
		} else {
			info("outer");
		}
		// The hook refers to locals of this pass, so it has to go before they do.
		engine.set_output_hook({});
		// Proves that the hook ran. Without this, the case that expects no error would pass even
		// if nothing had called back.
		EXPECT_FALSE(armed);
		const auto errors = engine.library_errors();
		if (c.refused) {
			ASSERT_EQ(errors.size(), 1u) << describe(errors);
			EXPECT_TRUE(contains(errors[0].description, "refused")) << errors[0].description;
			EXPECT_FALSE(errors[0].editor_notify);
		} else {
			EXPECT_TRUE(errors.empty()) << describe(errors);
		}
		// The refused call changed nothing; the outer call did its work.
		EXPECT_EQ(log_call("get_buffer_size").as_int(), 32);
		EXPECT_EQ(log_call("get_tag_width").as_int(), 32);
		// The callbacks try to set 5, 3 and 3, all different from the defaults 32, 32 and 0, so a
		// change that got through would show.
		EXPECT_EQ(log_call("get_suppression").as_int(), 0);
		// The one line is the outer entry or the notice; a refused suppress prints no notice of
		// its own.
		EXPECT_EQ(engine.console().size(), 1u);
	}
	// Four of the six cases release an entry. The refused drain left the buffer alone, and notices
	// add nothing to it.
	EXPECT_EQ(buffer_count(), 4) << "each entry buffered once";
}

TEST_F(ConfigReentry, EntryReleasedInsideAnEntryIsWrittenInsideTheNoticeDropped) {
	// Shared inside shared is no conflict: the nested entry goes through.
	bool armed = true;
	engine.set_output_hook([&](fake::Output, const fake::Message &) {
		if (std::exchange(armed, false)) {
			info("nested");
		}
	});
	info("outer");
	// Two lines and not more: the nested entry prints as well, but by then the hook is disarmed.
	EXPECT_EQ(engine.console().size(), 2u);
	EXPECT_EQ(buffer_count(), 2);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());

	// Under the exclusive hold of suppress the release can't take the lock.
	armed = true;
	engine.clear_output();
	// VERBOSE is still in force, so this prints the notice, and the hook releases its entry inside
	// it.
	log_call("suppress", {Value(0)});
	engine.set_output_hook({});
	EXPECT_EQ(descriptions(engine.library_errors()), std::vector<std::string>{PANIC});
	EXPECT_EQ(engine.console().size(), 1u) << "only the notice";
	EXPECT_EQ(buffer_count(), 2);
	// With the hook gone this adds exactly one entry, 2 to 3, which shows that the lock can be
	// taken again after the failed release.
	info("after");
	EXPECT_EQ(buffer_count(), 3);
}

} // namespace
} // namespace sorvic_test
