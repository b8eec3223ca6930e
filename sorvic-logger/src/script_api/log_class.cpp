/*
 * Gives scripts the engine singleton "Log" and ties its life to the library's. The class
 * definition at the end binds three tables, of methods, constants and one property, to the Logger
 * and to the entry starters, and names the callbacks by which the engine makes and frees the
 * object. create_singleton() configures a Logger before it registers it, then points the
 * pipeline's releases and engine sink at it; destroy_singleton() cuts those ties before the object
 * goes. A script may free the object in between, so the pipeline's release target, not the pointer
 * kept here, tells whether it is still alive.
 */
#include "script_api/log_class.h"

#include "gdextension/classes/engine.h"
#include "gdextension/core/joined_text.h"
#include "pipeline/builder.h"
#include "pipeline/engine_log.h"
#include "pipeline/logger.h"
#include "script_api/builder_gd.h"
#include "script_api/level_arg.h"
#include "script_api/settings.h"

#include <array>
#include <optional>

namespace sorvic_logger::script_api {

using record::Level;

namespace {

// The name the object is registered under. The class in LOG_CLASS is also called "Log", but the
// two are passed to the engine separately.
constexpr char SINGLETON_NAME[] = "Log";

// The singleton's own end of it, engine-thread state written only by the
// level callbacks. Releases and the engine sink reach it as the release
// target, which is also how a script's Log.free() of it is told apart.
Logger *singleton = nullptr;
// Filled only between registration and the end of destroy_singleton(), so that no StringName is
// made or destroyed with the library's statics, when the engine may not be there to serve it.
std::optional<gde::StringName> singleton_name;

} // namespace

// Pairs with destroy_singleton(), which takes the steps back in roughly the reverse order. Each
// step relies on those before it: settings before scripts can log, the release target before the
// sink that delivers to it.
void create_singleton() {
	singleton = gde::create_instance<Logger>(LOG_CLASS);
	// Without an object nothing else is set up: the name stays empty and no release target or sink
	// is set, which is the state destroy_singleton() recognises by the null pointer.
	if (singleton == nullptr) {
		return;
	}
	// Before scripts can see it, so the first entry already follows the project.
	script_api::apply_project_settings(*singleton);
	// Comes after the settings, so it works with the project's values, and before the
	// registration, so no script can reach a Logger that has not been started.
	singleton->start_live();
	singleton_name.emplace(SINGLETON_NAME);
	// The engine is given the owner, its own object bound to the Logger, not the Logger itself.
	// Registration doesn't pass on ownership: destroy_singleton() still has to free the object.
	gde::register_singleton(*singleton_name, singleton->owner());
	pipeline::set_release_target(singleton);
	// Last, because the sink reaches the singleton through the release target: engine output
	// captured before the target was set would find no Logger to go to.
	pipeline::start_engine_sink();
}

// Covers three states: never created, still alive, and already freed by a script. The pointer is
// cleared at the end, so a second call returns at once.
void destroy_singleton() {
	// A null pointer also means that singleton_name is empty, and the code below dereferences that
	// name without asking.
	if (singleton == nullptr) {
		return;
	}
	// Nothing of the engine's output may reach the singleton from here on, nor any release.
	pipeline::stop_engine_sink();
	// Must come before the object is destroyed: a builder freed from now on looks for the target
	// and must not be led to a Logger that is going away.
	pipeline::set_release_target(nullptr);
	// The threshold belongs to the pipeline, not to the Logger, so it would outlive the singleton
	// if it weren't reset here.
	pipeline::set_source_threshold(std::nullopt);
	// Works by name, so it is done even when a script has freed the object. It precedes the
	// destruction below, so that the name isn't left leading to an object that is gone.
	gde::unregister_singleton(*singleton_name);
	// Unless a script freed it already.
	if (!pipeline::release_target_was_freed()) {
		// Only for an object that still exists: after a script's Log.free() the pointer dangles,
		// and this would free it a second time. The engine comes back through free_log(), so the
		// Logger is deleted in one place whichever side ends it.
		gde::destroy_instance(*singleton); // frees the Logger, which writes its buffer
	}
	// The object is gone by either route, so the pointer may not be used again.
	singleton = nullptr;
	// The unregistration above was the last use of the name; letting it go here rather than in a
	// static destructor keeps that within the engine's life.
	singleton_name.reset();
}

namespace {

// A string_view, so that its length is a constant for the join below. size() leaves out the
// literal's ending NUL, so the three sizes add up to exactly the characters of the joined text.
constexpr std::string_view LOG_CLASS_DOC_HEAD =
        "The [code]Log[/code] engine singleton: writes tagged log entries to the console and, as buffered JSON lines, "
        "to a log file.[br][br]Start an entry with [code]Log.write(tag)[/code], where [code]tag[/code] is a string, a "
        "class or [code]self[/code], then give it a level and a message. Levels are the constants "
        "[code]VERBOSE[/code] through [code]FATAL[/code].[br][br]";
// Starts with its own breaks to stand apart from the settings text before it. Inside the codeblock
// a plain newline separates the two lines of the example.
constexpr std::string_view LOG_CLASS_DOC_TAIL =
        "[br][br][codeblock lang=gdscript]Log.write(self).info(\"Spawned\").attach(\"hp\", 100)\n"
        "Log.suppress(Log.WARNING)[/codeblock]";
// The class text with the Project Settings between the introduction and the example.
constexpr auto LOG_CLASS_TEXT =
        gde::join<LOG_CLASS_DOC_HEAD.size() + script_api::SETTINGS_DOC.view().size() + LOG_CLASS_DOC_TAIL.size()>(
                LOG_CLASS_DOC_HEAD, script_api::SETTINGS_DOC.view(), LOG_CLASS_DOC_TAIL);
// Points into LOG_CLASS_TEXT, which has static storage, so the pointer stays valid for as long as
// the class definition that holds it.
constexpr const char *LOG_CLASS_DOC = LOG_CLASS_TEXT.c_str();

// A macro because adjacent literals are joined by the compiler, which a function argument wouldn't
// allow. The caller supplies the article: "an info" gives "Writes an info log message with a tag."
#define SORVIC_LEVEL_STARTER_DOC(level_with_article)                                                                   \
	"Writes " level_with_article                                                                                       \
	" log message with a tag. Tag accepts: String, StringName, or Object instance. Returns a "                         \
	"LogBuilder for chaining [code].attach()[/code] calls."

using script_api::LogBuilderGd;

// The engine frees "Log" at teardown, or when a script calls Log.free() (or
// frees another object of the class, which concerns only that object).
void free_log(void *, gde::ClassInstancePtr instance) {
	// The engine keeps the instance as an untyped pointer to its ObjectInstance base. Casting to
	// that base first lets the compiler adjust the address to the Logger; a direct cast would
	// assume that both start at the same place.
	auto *logger = static_cast<Logger *>(static_cast<gde::ObjectInstance *>(instance));
	// Has to precede the delete, as a release that has already found the target is still using the
	// Logger. It also covers a script's own Log.free(), which destroy_singleton() later asks
	// about.
	pipeline::release_target_freed(logger); // when it is the singleton: waits for releases that already found it
	delete logger;                          // writes the buffer, as at shutdown
}

// The names here are what scripts call, so changing one breaks them. Rows for Logger members act
// on the object; the start_ rows are free functions that return a LogBuilder. Log.info("Net",
// "Up"), for example, runs start_info(), then start_tagged() with Level::INFO, and the entry is
// written when the returned builder is freed. A level argument is checked before the method runs,
// so the functions receive only values from LEVELS.
constexpr gde::MethodRow LOG_METHODS[] = {
        gde::method<&Logger::default_path>(
                "default_path", {}, "Returns the default log file path (\"user://logs/game.jsonl\")."),
        gde::method<&Logger::default_format>("default_format", {}, "Returns the default log format string."),
        gde::method<&Logger::level_name>("level_name", {"level"}, "Returns the string name for a given log level."),
        gde::method<&Logger::suppress>("suppress", {"level"}, "Suppresses log messages below the specified level."),
        gde::method<&Logger::set_log_path>("set_log_path", {"path"}, "Set the log file path for JSONL output"),
        gde::method<&Logger::set_enable_jsonl>("set_enable_jsonl", {"enable"}, "Enable or disable JSONL file output"),
        gde::method<&Logger::get_enable_jsonl>(
                "get_enable_jsonl", {}, "Returns whether JSONL file output is on (default on)."),
        gde::method<&Logger::get_log_path>("get_log_path", {}, "Get the current log file path"),
        gde::method<&Logger::get_log_file_path>("get_log_file_path", {},
                "Returns the file this game instance writes its records to. The first instance writes the log path "
                "itself; another instance running at the same time with the same log path writes a file of its own "
                "beside it, numbered from 2 ([code]game-2.jsonl[/code], [code]game-3.jsonl[/code], ...), and the "
                "editor (tool scripts) writes [code]game-editor.jsonl[/code]. Each of these files rotates on its own. "
                "Empty when every instance file is in use."),
        gde::method<&Logger::set_text_format>("set_text_format", {"format"}, "Set the text format template"),
        gde::method<&Logger::get_text_format>("get_text_format", {}, "Get the current text format"),
        gde::method<&Logger::set_buffer_size>(
                "set_buffer_size", {"size"}, "Set buffer size (max entries before auto-flush)"),
        gde::method<&Logger::get_buffer_size>("get_buffer_size", {}, "Get current buffer size"),
        gde::method<&Logger::set_tag_width>(
                "set_tag_width", {"width"}, "Set the minimum width for the tag column (0 = no padding)."),
        gde::method<&Logger::get_tag_width>("get_tag_width", {}, "Get the current tag column width."),
        gde::method<&Logger::set_tag_suppression>("set_tag_suppression", {"tag", "level"},
                "Sets the lowest level still written for entries with exactly this tag, in place of "
                "[code]suppression[/code]: the tag may be quieter or louder than the rest. Tags compare exactly, case "
                "included.[br][br][codeblock lang=gdscript]Log.set_tag_suppression(\"Physics\", "
                "Log.WARNING)[/codeblock]"),
        gde::method<&Logger::clear_tag_suppression>("clear_tag_suppression", {"tag"},
                "Removes the level set for this tag with [code]set_tag_suppression()[/code]: its entries follow "
                "[code]suppression[/code] again."),
        gde::method<&Logger::get_tag_suppressions>("get_tag_suppressions", {},
                "Returns the levels set per tag: a [Dictionary] of each tag and its level, ordered by tag."),
        gde::method<&Logger::get_buffer_count>("get_buffer_count", {}, "Get current number of buffered entries"),
        gde::method<&Logger::drain>("drain", {}, "Manually drain (flush) the buffer to file"),
        gde::method<&Logger::open_log>("open_log", {},
                "Opens the log file if a path is set but file isn't open yet. Call this after Godot's "
                "filesystem is ready if using default path."),
        gde::method<&Logger::set_max_file_size_kb>("set_max_file_size_kb", {"size_kb"},
                "Sets the size limit of the log file in KiB (1024 bytes); 0, the default, means no limit. When the "
                "next batch of records would take the file beyond it, or the file is beyond it already, the file is "
                "rotated before the batch is written: [code]game.jsonl[/code] becomes [code]game.1.jsonl[/code], an "
                "older [code]game.1.jsonl[/code] becomes [code]game.2.jsonl[/code], and so on, and a fresh "
                "[code]game.jsonl[/code] receives the batch. A record is never split across files, so a batch larger "
                "than the limit still goes whole into the fresh file. A negative size counts as 0."),
        gde::method<&Logger::get_max_file_size_kb>(
                "get_max_file_size_kb", {}, "Returns the size limit of the log file in KiB (0: no limit)."),
        gde::method<&Logger::set_max_files>("set_max_files", {"count"},
                "Sets how many log files rotation keeps in all, the current one included (default 5, at least 1); "
                "the oldest goes first."),
        gde::method<&Logger::get_max_files>(
                "get_max_files", {}, "Returns how many log files rotation keeps in all, the current one included."),
        gde::method<&script_api::start_verbose>("verbose", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a verbose")),
        gde::method<&script_api::start_info>("info", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("an info")),
        gde::method<&script_api::start_warning>("warning", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a warning")),
        gde::method<&script_api::start_error>("error", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("an error")),
        gde::method<&script_api::start_fatal>("fatal", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a fatal")),
        gde::method<&script_api::start_write>("write", {"tag"},
                "Start a fluent tagged log via the singleton. Tag accepts: String, StringName, or Object "
                "instance.[br][br]GDScript usage: Log.write(\"Tag\").info(\"message\") "
                "Log.write(self).info(\"spawned\")"),
        gde::method<&script_api::start_tag>("tag", {"node"},
                "Starts a fluent log tagged with a node's script: its [code]class_name[/code], or else its "
                "[code].gd[/code] file name in PascalCase, or else [code]Unknown[/code]. A node without a script is "
                "tagged with its node name.[br][br][codeblock lang=gdscript]Log.tag(self).info(\"Ready\")"
                "[/codeblock]"),
        gde::method<&script_api::start_tagged>("tagged", {"tag", "level", "message"},
                "Writes a tagged log message with the specified level from GDScript. Returns a LogBuilder for "
                "chaining [code].attach()[/code] calls."),
        // The property's accessors: script-callable, documented through the property.
        gde::method<&Logger::get_suppression>("get_suppression", {}, nullptr),
        gde::method<&Logger::set_suppression>("set_suppression", {"suppression"}, nullptr),
        gde::method<&Logger::set_context_size>("set_context_size", {"count"},
                "Keeps the records of the last [param count] entries in memory, those that [member suppression] or "
                "a tag's level stops included: when an [code]ERROR[/code] or [code]FATAL[/code] entry (or a captured "
                "engine error) is written, or the game crashes, the kept records not yet in the log file go there "
                "first, in their order among the others, each ending with [code]\"context\":true[/code]; then the "
                "error. A record that was written anyway is never written twice. Such an entry prints no console "
                "line. 0, the default, keeps none and costs nothing; a kept entry costs the making of its record. "
                "Entries kept when the size is lowered are the most recent ones."),
        gde::method<&Logger::get_context_size>("get_context_size", {},
                "Returns how many of the last entries are kept for the next error (see [method set_context_size])."),
        gde::method<&Logger::set_capture_engine_errors>("set_capture_engine_errors", {"enable"},
                "Turns the capture of engine errors and warnings on or off. While it is on, every error and warning "
                "the engine reports ([code]push_error()[/code], [code]push_warning()[/code], script errors, failed "
                "engine checks) becomes an entry tagged [code]Engine[/code], with the level [code]ERROR[/code] or "
                "[code]WARNING[/code], the error's text as its message and the pairs [code]function[/code], "
                "[code]file[/code] and [code]line[/code]. Such an entry prints no console line of its own (the engine "
                "has printed it already); it goes through the buffer like any other, and an error flushes it. The "
                "library's own console lines never come back as entries. Off by default."),
        gde::method<&Logger::get_capture_engine_errors>("get_capture_engine_errors", {},
                "Returns whether engine errors and warnings are captured as log entries (see "
                "[method set_capture_engine_errors])."),
};

#undef SORVIC_LEVEL_STARTER_DOC

// Built at compile time from record::LEVELS, the table that level arguments are also checked
// against, so the script's constants and the accepted values can't drift apart. The first row is
// VERBOSE with 0, the last FATAL with 4.
constexpr auto LOG_CONSTANTS = [] {
	std::array<gde::ConstantRow, record::LEVELS.size()> rows{};
	for (size_t i = 0; i < rows.size(); ++i) {
		// data() passes on a bare pointer without the length, so each level name must be a view of
		// a whole literal that ends in NUL. The enum needs the cast, as it doesn't turn into an
		// integer by itself.
		rows[i] = {record::LEVELS[i].name.data(), int64_t(record::LEVELS[i].level), record::LEVELS[i].doc};
	}
	return rows;
}();

// The engine reads and writes the property through the two named accessors, so those names must
// match rows in LOG_METHODS. With PROPERTY_USAGE_NONE the value is neither stored with the object
// nor shown in the editor; the enum hint still describes the choices.
constexpr gde::PropertyRow LOG_PROPERTIES[] = {
        {"suppression", gde::ArgHolder<Level>::info, gde::PROPERTY_HINT_ENUM, record::LEVEL_HINT,
                gde::PROPERTY_USAGE_NONE, "set_suppression", "get_suppression",
                "The lowest level that is still written: entries below it are dropped from both the console and the "
                "file. Defaults to [code]VERBOSE[/code], which keeps everything. [code]suppress()[/code] sets it "
                "too.[br][br][codeblock lang=gdscript]Log.suppression = Log.ERROR[/codeblock]"},
};

} // namespace

// A const object at namespace scope is private to its source file by default; this declaration
// makes the definition below visible to the others.
extern const gde::ClassDef LOG_CLASS;
// Based on Object, not RefCounted as LogBuilder is: no reference count ends its life, so it lives
// until someone frees it explicitly. It has its own free callback because the pipeline must hear
// of the end before the Logger is deleted. The tables and text are constants of static storage, so
// the definition can refer to them throughout the run.
const gde::ClassDef LOG_CLASS{"Log", "Object", false, &gde::create_callback<Logger, LOG_CLASS>, &free_log, LOG_METHODS,
        LOG_CONSTANTS, LOG_PROPERTIES, LOG_CLASS_DOC};

} // namespace sorvic_logger::script_api
