// The Project Settings under sorvic_logger/: defined at start-up the way the
// engine defines its own, and applied to "Log" before any script can see it.
#include "log_support.h"

#include <limits>

namespace sorvic_test {
namespace {

// setting_errors() compares this with the reported function name exactly, so renaming or moving
// that function in the library empties its result until the string here follows.
constexpr const char *APPLY_SITE = "sorvic_logger::settings::apply_project_settings";
// The escapes are real tab characters, and same() compares this text in full with the value the
// library defines, so a space in place of a tab fails the test.
const std::string DEFAULT_FORMAT = "{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}";
// Both limits are held in 64 bits so that the tables can step past them: INT32_MAX_VALUE + 1 is
// 2147483648 here and does not overflow.
constexpr int64_t INT32_MIN_VALUE = std::numeric_limits<int32_t>::min();
constexpr int64_t INT32_MAX_VALUE = std::numeric_limits<int32_t>::max();

// A script value described without holding one (held engine values would count as leaks).
struct V {
	// The one field without a default. It decides which of the others make() reads: number for
	// bools and ints, real for floats, text for both kinds of string.
	gde::VariantType type;
	int64_t number = 0;
	std::string text;
	double real = 0;
};
V b(bool value) {
	return {gde::TYPE_BOOL, value ? 1 : 0, ""};
}
V i(int64_t value) {
	return {gde::TYPE_INT, value, ""};
}
V s(std::string value) {
	return {gde::TYPE_STRING, 0, std::move(value)};
}
// Same text as s() but another type, which shows that a StringName is refused where a String is
// asked for.
V name(std::string value) {
	return {gde::TYPE_STRING_NAME, 0, std::move(value)};
}
V f(double value) {
	return {gde::TYPE_FLOAT, 0, "", value};
}
V vector2() {
	return {gde::TYPE_VECTOR2, 0, "", 0};
}

// Builds a new engine value at each call, so the tables can be made before an engine exists and
// outlive it. A type without a case of its own becomes Vector2(1, 2), so a new helper for V needs
// a case here too.
Value make(const V &v) {
	switch (v.type) {
		case gde::TYPE_BOOL:
			return Value(v.number != 0);
		case gde::TYPE_INT:
			return Value(v.number);
		case gde::TYPE_FLOAT:
			return Value(v.real);
		case gde::TYPE_STRING:
			return Value(v.text);
		case gde::TYPE_STRING_NAME:
			return Value::name(v.text);
		default:
			return Value::vector2(1, 2);
	}
}

// Type and text must both agree: i(1) and b(true) differ by type alone. Doubles are compared by
// their printed form too.
bool same(const Value &value, const V &expected) {
	const Value wanted = make(expected);
	return value.type() == wanted.type() && value.text() == wanted.text();
}

// One row of the expected table. The fallback serves as both the value and the initial value when
// the project sets nothing, and its type is the one the property info must carry.
struct Defined {
	std::string name;
	V fallback;
	uint32_t hint;
	std::string hint_string;
};

// Every setting, in the order it is defined.
std::vector<Defined> defined() {
	// A new setting needs a row here, in its place: one test compares the names as a whole list,
	// the documentation test compares the count, and the wrong-value test finds the default to
	// expect by name in this table.
	return {
	        {"sorvic_logger/general/log_path", s(DEFAULT_PATH), 0, ""},
	        {"sorvic_logger/general/suppression", i(0), 2, "VERBOSE:0,INFO:1,WARNING:2,ERROR:3,FATAL:4"},
	        {"sorvic_logger/general/buffer_size", i(32), 1, "1,1024,1,or_greater"},
	        {"sorvic_logger/general/tag_width", i(32), 1, "0,65533,1"},
	        {"sorvic_logger/general/text_format", s(DEFAULT_FORMAT), 0, ""},
	        {"sorvic_logger/general/enable_jsonl", b(true), 0, ""},
	        {"sorvic_logger/general/timestamp_msec", b(false), 0, ""},
	        {"sorvic_logger/general/report_script_site", b(false), 0, ""},
	        {"sorvic_logger/general/context_size", i(0), 1, "0,1000,1,or_greater"},
	        {"sorvic_logger/files/max_file_size_kb", i(0), 1, "0,1048576,1,or_greater,suffix:KiB"},
	        {"sorvic_logger/files/max_files", i(5), 1, "1,100,1,or_greater"},
	        {"sorvic_logger/files/record_source", b(false), 0, ""},
	        {"sorvic_logger/capture/engine_errors", b(false), 0, ""},
	};
}

// An engine whose project is set before the library starts.
struct Game {
	Game() = default;
	// For games that need other start-up options, such as an editor. Presets still go in after
	// construction and before boot(), since the library reads them at start-up.
	explicit Game(const fake::Options &options) : engine(options) {}
	// Can follow a boot that failed or a test that unloaded by itself, because stopping is skipped
	// when nothing is loaded. The leak check counts engine values still held, so a test must let
	// go of its own before calling this.
	void close() {
		if (engine.loaded()) {
			engine.stop();
			engine.unload();
		}
		EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
	}
	// A failed ASSERT here leaves boot() but not the test that called it. It may be called again
	// after an unload, and then fetches the new singleton, since the old pointer died with the
	// first run.
	void boot() {
		ASSERT_TRUE(engine.boot(LIBRARY)) << describe(engine.errors());
		log = engine.singleton("Log");
		ASSERT_NE(log, nullptr);
	}
	// `setting` without the "sorvic_logger/" in front.
	void preset(const std::string &setting, const V &value) {
		engine.set_project_setting("sorvic_logger/" + setting, make(value));
	}
	Value get(const std::string &getter) { return engine.call(log, getter, {}).value; }
	std::vector<fake::Message> setting_errors() {
		std::vector<fake::Message> out;
		for (fake::Message &m : engine.library_errors()) {
			// Other library errors are dropped here, so a test that wants no further error of any
			// origin has to look at engine.errors() as well.
			if (m.function == APPLY_SITE) {
				out.push_back(std::move(m));
			}
		}
		return out;
	}
	// What the singleton uses for a setting: its getter.
	Value in_use(const std::string &setting) {
		// The getter keeps the word "capture", which the rule at the end would cut off: it would
		// ask for "get_engine_errors".
		if (setting == "capture/engine_errors") {
			return get("get_capture_engine_errors");
		}
		if (setting == "general/suppression") {
			// The level is wrapped again as a plain int, the type that same() is given for this
			// setting.
			return Value(get("get_suppression").as_int());
		}
		// The part after the slash names the getter: "general/tag_width" becomes "get_tag_width".
		return get("get_" + setting.substr(setting.find('/') + 1));
	}

	Engine engine;
	// Borrowed from the engine: set by boot(), and gone once engine.stop() has freed the
	// singleton.
	fake::Object *log = nullptr;
};

class Settings : public testing::Test, public Game {
protected:
	// GoogleTest runs this after a failed ASSERT as well, so the library is unloaded and the leaks
	// are checked however the test body ended.
	void TearDown() override { close(); }
};

TEST_F(Settings, DefinesEverySettingAsTheEngineDefinesItsOwn) {
	boot();
	std::vector<std::string> names;
	for (const Defined &d : defined()) {
		SCOPED_TRACE(d.name);
		names.push_back(d.name);
		const std::optional<fake::ProjectSettingRecord> r = engine.project_setting(d.name);
		ASSERT_TRUE(r.has_value());
		EXPECT_TRUE(same(r->value, d.fallback)) << r->value.text();
		ASSERT_TRUE(r->initial.has_value());
		EXPECT_TRUE(same(*r->initial, d.fallback)) << r->initial->text();
		// Not basic means that the editor lists the setting only with its advanced settings shown.
		EXPECT_FALSE(r->basic);
		// The settings are read at start-up, so an edit has no effect until the next one.
		EXPECT_TRUE(r->restart_if_changed);
		ASSERT_TRUE(r->info.has_value());
		EXPECT_EQ(r->info->name, d.name);
		EXPECT_EQ(r->info->type, d.fallback.type);
		EXPECT_EQ(r->info->hint, d.hint);
		EXPECT_EQ(r->info->hint_string, d.hint_string);
	}
	// Comparing whole lists also catches a setting that has no row in defined() and one defined
	// out of order.
	EXPECT_EQ(engine.project_setting_names(), names);
	// As before: nothing printed, reported or opened at start-up.
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_TRUE(engine.warnings().empty()) << describe(engine.warnings());
	EXPECT_TRUE(engine.console().empty());
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
}

TEST_F(Settings, AProjectValueIsKeptAndTheDefaultStaysItsInitialValue) {
	// Set before the library starts, so defining the setting must find the 8 and leave it, while
	// still recording 32 as the initial value.
	preset("general/buffer_size", i(8));
	boot();
	const auto r = engine.project_setting("sorvic_logger/general/buffer_size");
	ASSERT_TRUE(r.has_value());
	EXPECT_TRUE(same(r->value, i(8)));
	ASSERT_TRUE(r->initial.has_value());
	EXPECT_TRUE(same(*r->initial, i(32))); // so the editor saves 8 and not an unchanged 32
	EXPECT_EQ(get("get_buffer_size").as_int(), 8);
}

// In each row below the two values are equal: a value within its range goes through the setter
// unchanged.
struct Good {
	const char *setting;
	V given;
	V used;
};

TEST(SettingsValues, EachGoodValueIsUsedThroughItsSettersRule) {
	// Several rows sit on the edge of a range: suppression 4, buffer_size 1 and 2147483647,
	// tag_width 0 and 65533, max_files 1. An empty text_format is good, whereas an empty log_path
	// is in the table of bad values.
	const Good cases[] = {
	        {"general/log_path", s("user://elsewhere/run.jsonl"), s("user://elsewhere/run.jsonl")},
	        {"general/suppression", i(3), i(3)},
	        {"general/suppression", i(4), i(4)},
	        {"general/buffer_size", i(7), i(7)},
	        {"general/buffer_size", i(1), i(1)},
	        {"general/buffer_size", i(INT32_MAX_VALUE), i(INT32_MAX_VALUE)},
	        {"general/tag_width", i(0), i(0)},
	        {"general/tag_width", i(65533), i(65533)},
	        {"general/text_format", s("{level} {message}"), s("{level} {message}")},
	        {"general/text_format", s(""), s("")},
	        {"general/enable_jsonl", b(false), b(false)},
	        {"general/context_size", i(50), i(50)},
	        {"files/max_file_size_kb", i(1024), i(1024)},
	        {"files/max_files", i(3), i(3)},
	        {"files/max_files", i(1), i(1)},
	        {"files/max_file_size_kb", i(0), i(0)},
	        {"capture/engine_errors", b(true), b(true)},
	};
	for (const Good &c : cases) {
		SCOPED_TRACE(std::string(c.setting) + " = " + make(c.given).text());
		// A new engine for each row, because presets count at start-up and must not carry over
		// into the next row.
		Game run;
		run.preset(c.setting, c.given);
		run.boot();
		EXPECT_TRUE(run.engine.errors().empty()) << describe(run.engine.errors());
		// Set silently: no suppression notice; and no file opened at start-up.
		EXPECT_TRUE(run.engine.console().empty());
		// For the log_path row this text is the path itself; the next line covers the rows that
		// leave the path at its default.
		EXPECT_TRUE(run.engine.file_calls(c.given.text).empty());
		EXPECT_TRUE(run.engine.file_calls(DEFAULT_PATH).empty());
		{
			// The block ends the life of `used` before close() looks for leaks.
			const Value used = run.in_use(c.setting);
			EXPECT_TRUE(same(used, c.used)) << used.text();
		}
		// Game has no destructor that does this, so without the call the row would end with no
		// leak check.
		run.close();
	}
}

struct Bad {
	const char *setting;
	V given;
	// Placed between "must be " and ", not " when compared. The closing words keep "an int" from
	// matching "an int from 0 to 4", so each row also fixes whether the type or the range was at
	// fault.
	const char *rule; // what the report says the value must be
};

TEST(SettingsValues, AWrongTypeOrOutOfRangeIsReportedOnceAndTheDefaultUsed) {
	// No value is converted to fit: 64.0, "64" and true are all refused for an int. The range has
	// to be checked in 64 bits: cut to 32 bits, INT32_MIN_VALUE - 1 would wrap to 2147483647 and
	// pass as the largest good size.
	const Bad cases[] = {
	        {"general/log_path", i(5), "a String"},
	        {"general/log_path", name("user://x.jsonl"), "a String"},
	        {"general/log_path", vector2(), "a String"},
	        {"general/log_path", s(""), "a String that is not empty"},
	        {"general/suppression", i(5), "an int from 0 to 4"},
	        {"general/suppression", i(-1), "an int from 0 to 4"},
	        {"general/suppression", s("WARNING"), "an int"},
	        {"general/suppression", f(2.0), "an int"},
	        {"general/buffer_size", s("64"), "an int"},
	        {"general/buffer_size", f(64.0), "an int"},
	        {"general/buffer_size", b(true), "an int"},
	        // What the setter would raise to its least is refused, as the editor's range says.
	        {"general/buffer_size", i(0), "an int from 1 to 2147483647"},
	        {"general/buffer_size", i(-5), "an int from 1 to 2147483647"},
	        {"general/buffer_size", i(INT32_MAX_VALUE + 1), "an int from 1 to 2147483647"},
	        {"general/buffer_size", i(INT32_MIN_VALUE - 1), "an int from 1 to 2147483647"},
	        // A wider column than the console line can hold would fail every entry.
	        {"general/tag_width", i(65534), "an int from 0 to 65533"},
	        {"general/tag_width", i(INT32_MAX_VALUE), "an int from 0 to 65533"},
	        {"general/tag_width", i(-3), "an int from 0 to 65533"},
	        {"files/max_file_size_kb", i(-3), "an int from 0 to 2147483647"},
	        {"general/context_size", i(-1), "an int from 0 to 2147483647"},
	        // One file in all deletes the current file at each rotation: never by a slip.
	        {"files/max_files", i(0), "an int from 1 to 2147483647"},
	        {"files/max_files", i(-1), "an int from 1 to 2147483647"},
	        {"general/text_format", b(false), "a String"},
	        {"general/enable_jsonl", i(0), "a bool"},
	        {"general/enable_jsonl", s("false"), "a bool"},
	        {"files/max_file_size_kb", f(1.5), "an int"},
	        {"files/max_files", s("5"), "an int"},
	        {"capture/engine_errors", i(1), "a bool"},
	};
	for (const Bad &c : cases) {
		const std::string setting = std::string("sorvic_logger/") + c.setting;
		SCOPED_TRACE(setting + " = " + make(c.given).text());
		Game run;
		run.preset(c.setting, c.given);
		run.boot();
		const auto reports = run.setting_errors();
		ASSERT_EQ(reports.size(), 1u) << describe(reports);
		EXPECT_TRUE(contains(reports[0].description, setting + " must be " + c.rule + ", not "))
		        << reports[0].description;
		EXPECT_FALSE(reports[0].editor_notify);
		// Counts errors from anywhere, so neither the setter nor the engine may add a second one
		// to the report.
		EXPECT_EQ(run.engine.errors().size(), 1u) << describe(run.engine.errors());
		// The project keeps its value; "Log" uses the default.
		EXPECT_TRUE(same(run.engine.project_setting(setting)->value, c.given));
		// Finds the setting's row to learn its default. `used` lives inside the loop body and is
		// gone before close().
		for (const Defined &d : defined()) {
			if (d.name == setting) {
				const Value used = run.in_use(c.setting);
				EXPECT_TRUE(same(used, d.fallback)) << used.text();
			}
		}
		run.close();
	}
}

// The presets are made in another order than the reports are expected in: reports follow the order
// of definition, so log_path comes first although buffer_size was set first. Strings are shown in
// quotes and numbers bare, which tells "64" from 64.
TEST_F(Settings, TheReportNamesTheSettingTheValueAndTheDefault) {
	preset("general/buffer_size", s("64"));
	preset("general/log_path", i(3));
	preset("general/suppression", i(9));
	preset("files/max_files", i(0));
	boot();
	EXPECT_EQ(descriptions(setting_errors()),
	        (std::vector<std::string>{
	                "sorvic_logger: the project setting sorvic_logger/general/log_path must be a String, not 3; its "
	                "default \"user://logs/game.jsonl\" is used",
	                "sorvic_logger: the project setting sorvic_logger/general/suppression must be an int from 0 to 4, "
	                "not "
	                "9; "
	                "its default 0 is used",
	                "sorvic_logger: the project setting sorvic_logger/general/buffer_size must be an int, not \"64\"; "
	                "its default 32 is used",
	                "sorvic_logger: the project setting sorvic_logger/files/max_files must be an int from 1 to "
	                "2147483647, not 0; its default 5 is used",
	        }));
}

TEST_F(Settings, TheFirstEntryFollowsTheProject) {
	preset("general/log_path", s("user://game_logs/first.jsonl"));
	preset("general/suppression", i(2));
	// A buffer of one entry sends each kept entry straight to the file, so the test can read it
	// without calling drain().
	preset("general/buffer_size", i(1));
	preset("general/text_format", s("{level} [{tag}] {message}"));
	// No padding: the tag prints as [Net], as the expected warning line needs.
	preset("general/tag_width", i(0));
	std::filesystem::create_directories(engine.os_path("user://game_logs"));
	boot();
	EXPECT_TRUE(engine.file_calls("user://game_logs/first.jsonl").empty()) << "opened before the first flush";
	// INFO is 1 and the threshold is 2, so this entry is dropped; the WARNING after it equals the
	// threshold and is kept.
	engine.call("Log", "info", {Value("Net"), Value("dropped")});
	engine.call("Log", "warning", {Value("Net"), Value("slow")});
	EXPECT_EQ(descriptions(engine.warnings()), std::vector<std::string>{"WARNING [Net] slow"});
	EXPECT_EQ(split_lines(read_file(engine.os_path("user://game_logs/first.jsonl"))),
	        std::vector<std::string>{record("Net", "WARNING", "slow")});
	EXPECT_TRUE(engine.console().empty()) << "no suppression notice, no INFO line";
	EXPECT_TRUE(engine.file_calls(DEFAULT_PATH).empty());
}

// The millisecond of the clock's reading, in the file and on the console
// alike (the fake's clock stands a quarter second into its second).
TEST_F(Settings, TimestampsWithMillisecondsInTheFileAndOnTheConsole) {
	preset("general/timestamp_msec", b(true));
	preset("general/buffer_size", i(1));
	preset("general/text_format", s("{timestamp} {message}"));
	boot();
	engine.call("Log", "info", {Value("Net"), Value("up")});
	EXPECT_EQ(engine.console(), std::vector<std::string>{"2025-03-14T09:26:53.250Z up"});
	const std::vector<std::string> lines = split_lines(read_file(engine.os_path(DEFAULT_PATH)));
	ASSERT_EQ(lines.size(), 1u);
	// Only the start of the line is compared, which fixes the timestamp as the first key and
	// leaves the later fields free.
	EXPECT_TRUE(lines[0].starts_with(R"({"timestamp":"2025-03-14T09:26:53.250Z","tag":"Net")")) << lines[0];
}

TEST_F(Settings, AChangeWhileRunningTakesEffectAtTheNextStart) {
	boot();
	// The library is already running, so the getters still have to give 32 and 0 after these two
	// lines.
	preset("general/buffer_size", i(4));
	preset("general/suppression", i(3));
	EXPECT_EQ(get("get_buffer_size").as_int(), 32);
	EXPECT_EQ(get("get_suppression").as_int(), 0);
	// The project's settings belong to the engine, not the library, so they survive the unload and
	// the second boot() finds 4 and 3.
	engine.stop();
	engine.unload();
	boot();
	EXPECT_EQ(get("get_buffer_size").as_int(), 4);
	EXPECT_EQ(get("get_suppression").as_int(), 3);
	// Defined again on the second start: nothing is reported, the values stay.
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_TRUE(same(engine.project_setting("sorvic_logger/general/buffer_size")->value, i(4)));
}

TEST_F(Settings, ScriptMethodsStillChangeEverythingAtRunTime) {
	preset("general/buffer_size", i(4));
	preset("general/suppression", i(3));
	boot();
	// The setter changes the singleton alone: the getter gives 9 while the project setting stays
	// at 4.
	engine.call(log, "set_buffer_size", {Value(9)});
	engine.call(log, "set_suppression", {Value(1)});
	EXPECT_EQ(get("get_buffer_size").as_int(), 9);
	EXPECT_EQ(get("get_suppression").as_int(), 1);
	// The project itself is left as it was.
	EXPECT_TRUE(same(engine.project_setting("sorvic_logger/general/buffer_size")->value, i(4)));
}

// The editor runs "Log" too: a project capturing its game's engine errors must
// not capture the editor's own into the game's log file.
TEST(SettingsInTheEditor, EngineErrorCaptureIsForTheGameOnly) {
	fake::Options o;
	o.editor = true;
	o.editor_hint = true;
	{
		// The block closes this engine and ends it before the second one below starts.
		Game editor(o);
		editor.preset("capture/engine_errors", b(true));
		editor.preset("general/buffer_size", i(4));
		editor.boot();
		EXPECT_TRUE(editor.engine.errors().empty()) << describe(editor.engine.errors());
		EXPECT_FALSE(editor.get("get_capture_engine_errors").as_bool());
		// The other settings apply there as anywhere; the project keeps its value.
		EXPECT_EQ(editor.get("get_buffer_size").as_int(), 4);
		EXPECT_TRUE(same(editor.engine.project_setting("sorvic_logger/capture/engine_errors")->value, b(true)));
		std::filesystem::create_directories(editor.engine.user_dir() / "logs");
		// The project asks for capture, yet this error must leave no trace: no entry in the
		// buffer, no call on the game's file and, further down, no line in the editor's file.
		editor.engine.push_error("the editor's own");
		EXPECT_EQ(editor.get("get_buffer_count").as_int(), 0);
		EXPECT_TRUE(editor.engine.file_calls(DEFAULT_PATH).empty());

		// A script asking for it (a tool script, an editor plugin) still gets it.
		editor.engine.call(editor.log, "set_capture_engine_errors", {Value(true)});
		editor.engine.push_error("asked for");
		// The editor's own file: it never holds the one a game writes.
		const std::string file = read_file(editor.engine.os_path("user://logs/game-editor.jsonl"));
		EXPECT_TRUE(contains(file, "\"message\":\"asked for\"")) << file;
		EXPECT_FALSE(contains(file, "the editor's own")) << file;
		editor.close();
	}
	{
		// A value of the wrong type is still reported there, where it is edited.
		Game wrong(o);
		// The type is checked before the editor is exempted, so an int in place of a bool gives
		// one report here too.
		wrong.preset("capture/engine_errors", i(1));
		wrong.boot();
		EXPECT_EQ(wrong.setting_errors().size(), 1u) << describe(wrong.engine.library_errors());
		wrong.close();
	}
}

TEST(SettingsDocumentation, TheLogReferenceNamesEverySetting) {
	fake::Options o;
	// The class reference is handed over at the editor level, which a plain game does not reach.
	o.editor = true;
	Engine engine(o);
	ASSERT_TRUE(engine.boot(LIBRARY));
	const auto log = engine.doc_of("Log");
	ASSERT_TRUE(log.has_value());
	for (const std::string &setting : engine.project_setting_names()) {
		// The text must have this exact form, with a line break before the name and a colon and
		// space after it, so a name mentioned in passing does not count.
		EXPECT_TRUE(contains(*log, "[br][code]" + setting + "[/code]: ")) << setting;
	}
	// Keeps the loop above from passing on a list that is empty or too short.
	EXPECT_EQ(engine.project_setting_names().size(), defined().size());
}

} // namespace
} // namespace sorvic_test
