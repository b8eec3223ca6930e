// A fake Godot engine for host tests: it loads the built extension (dlopen, LoadLibraryW)
// and drives it through the extension interface the way the 4.6 engine does,
// strictly (ABI violations abort; leaks and double frees show under ASan).
#pragma once

#include "gdextension/core/interface.h"
#include "records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fake {

namespace detail {
struct Object;
struct Var;
struct State;
} // namespace detail

using Object = detail::Object;

// A script value (an engine Variant owned by the test).
class Value {
public:
	Value();
	Value(bool value);
	Value(int value);
	Value(int64_t value);
	Value(double value);
	Value(const char *utf8);
	Value(const std::string &utf8);
	Value(const Value &other);
	Value(Value &&other) noexcept;
	Value &operator=(Value other) noexcept;
	~Value();

	static Value nil() { return Value(); }
	static Value name(const std::string &utf8);
	static Value node_path(const std::string &text);
	static Value vector2(float x, float y);
	// Dictionary in the given order; later equal keys replace earlier ones.
	static Value dict(std::initializer_list<std::pair<Value, Value>> items);
	static Value array(std::initializer_list<Value> items);
	// Takes a reference (init_ref) when the object is RefCounted.
	static Value object(Object *object);
	// Adopts a reference the caller already holds (a Ref slot filled by a ptrcall).
	static Value adopt(Object *object);

	gde::VariantType type() const;
	bool is_nil() const { return type() == gde::TYPE_NIL; }
	int64_t as_int() const;
	double as_float() const;
	bool as_bool() const;
	// The text of a String or StringName.
	std::string as_string() const;
	Object *as_object() const;
	// The elements of an Array, copied.
	std::vector<Value> as_array() const;
	// The bytes of a PackedByteArray.
	std::string as_bytes() const;
	// The engine's text of the value (str()).
	std::string text() const;

	detail::Var *raw();
	const detail::Var *raw() const;

private:
	std::unique_ptr<detail::Var> var_;
};

struct Version {
	uint32_t major = 4;
	uint32_t minor = 6;
	uint32_t patch = 0;
};

enum class Startup {
	normal, // CORE, SERVERS, SCENE (, EDITOR)
	late,   // loaded after the engine passed the lower levels: SCENE (, EDITOR) only
};

// Whose file rules the fake follows: Windows refuses a second handle to a file
// opened for exclusive use, and renames or removes no open file. On a Windows
// host the system itself keeps the second rule under either.
enum class FileRules {
	posix,
	windows,
#ifdef _WIN32
	host = windows,
#else
	host = posix,
#endif
};

struct Options {
	Version version;
	FileRules file_rules = FileRules::host;
	bool editor = false; // a build with the editor: the EDITOR level runs, in a game too
	// Engine.is_editor_hint(): the editor itself runs, not a game.
	bool editor_hint = false;
	Startup startup = Startup::normal;
	// EngineDebugger.is_active(): the game runs under a debugger.
	bool debugger_active = false;
	// The debugger's bounded queue (network/limits/debugger/max_queued_messages):
	// a message beyond this many undelivered ones is dropped. 0: no limit.
	size_t debugger_queue_limit = 0;
	// OS.get_process_id. The system's list of running processes (Linux's
	// /proc/<pid> folders, read through DirAccess) holds it and the processes
	// named running (other instances of a game sharing the folders).
	int64_t process_id = 1000;
	std::set<int64_t> running_processes;
	// user:// and res:// under this folder, shared with other engines standing
	// for other processes, and kept when the engine goes; empty: a fresh one of its own.
	std::filesystem::path shared_root;
	std::set<std::string> hidden_functions;
	std::set<std::pair<std::string, std::string>> hidden_binds; // (class, method)
};

struct Message {
	std::string description;
	std::string function;
	std::string file;
	int32_t line = 0;
	bool editor_notify = false;
	bool from_library = false; // print_error/print_warning called by the library
};

// Where a line of engine output went.
enum class Output { print, warning, error };

// Runs on the printing thread after the line is taken, outside the engine's own
// locks, as the engine's loggers run: it may call back into the library.
using OutputHook = std::function<void(Output kind, const Message &message)>;

struct ClassRecord {
	std::string name;
	std::string parent;
	bool is_virtual = false;
	bool is_abstract = false;
	bool is_exposed = false;
	bool is_runtime = false;
	bool has_create = false;
	bool has_free = false;
	bool registered = true; // false once unregistered
	std::vector<MethodRecord> methods;
	std::vector<ConstantRecord> constants;
	std::vector<PropertyRecord> properties;
	const MethodRecord *method(const std::string &name) const;
};

// One project setting as ProjectSettings keeps it.
struct ProjectSettingRecord {
	Value value;
	std::optional<Value> initial; // set_initial_value: a value equal to it isn't saved
	bool basic = false;
	bool restart_if_changed = false;
	std::optional<ArgInfo> info; // add_property_info: type, name, hint, hint_string
};

// One frame of a script's call stack, as ScriptBacktrace gives it.
struct ScriptFrame {
	std::string file;
	int32_t line = 0;
	std::string function;
};

// A message that EngineDebugger.send_message queued for the editor.
struct DebuggerMessage {
	std::string name;
	Value data;
	uint64_t thread = 0; // a number per sending thread
};

struct CallResult {
	Value value;
	gde::CallError error{};
	bool ok() const { return error.error == gde::CALL_OK; }
};

class Engine {
public:
	explicit Engine(Options options = {});
	~Engine();
	Engine(const Engine &) = delete;
	Engine &operator=(const Engine &) = delete;

	// Opens the library + calls the entry function; false when the entry returns false (the
	// library is then closed again, as the engine does).
	bool load(const std::string &library_path);
	// Runs the initialisation levels of the chosen start-up order.
	void start();
	// Deinitialises every level from the highest down to CORE, as the engine does at unload.
	void stop();
	// Closes the library.
	void unload();
	bool boot(const std::string &library_path);
	// One level at a time, with the engine's own steps around it (singletons
	// Engine/Time after CORE, Node classes before SCENE).
	void initialize_level(gde::InitializationLevel level);
	void deinitialize_level(gde::InitializationLevel level);
	int current_level() const;
	bool loaded() const;
	const gde::Initialization &initialization() const;
	std::vector<std::string> requested_functions() const;

	// Calls into registered extension methods, the engine's three ways. A static
	// method is called with a null instance; `self` may be null for it.
	CallResult call(Object *self, const std::string &method, std::vector<Value> args);
	CallResult call(const std::string &cls, const std::string &method, std::vector<Value> args);
	// A static method's call from a script thread that may meet teardown:
	// nullopt once the class is gone, instead of a fault.
	std::optional<CallResult> try_call(const std::string &cls, const std::string &method, std::vector<Value> args);
	Value validated_call(Object *self, const std::string &method, std::vector<Value> args);
	Value validated_call(const std::string &cls, const std::string &method, std::vector<Value> args);
	Value ptrcall(Object *self, const std::string &method, std::vector<Value> args);
	Value ptrcall(const std::string &cls, const std::string &method, std::vector<Value> args);
	// `Class.new()`: the extension's create_instance(userdata, true), wrapped in a Value.
	Value instantiate(const std::string &cls);

	// Engine objects for arguments.
	Object *new_node(const std::string &name, const std::string &cls = "Node");
	void free_object(Object *object);
	Value new_script(
	        const std::string &resource_path, const std::string &global_name = "", const std::string &cls = "GDScript");
	void set_script(Object *object, const Value &script);

	// The engine's own errors and warnings, as ERR_PRINT makes them: they reach
	// the engine's loggers (_log_error) with this code, rationale and origin.
	void report_engine_error(Output kind, const std::string &code, const std::string &rationale,
	        const std::string &function, const std::string &file, int32_t line, int64_t error_type);
	// GDScript's push_error / push_warning.
	void push_error(const std::string &text);
	void push_warning(const std::string &text);
	// print_error(String): a line of the error stream, through the loggers' _log_message.
	void printerr(const std::string &text);
	// The crash handler on the calling thread: its report through the loggers,
	// up to the point where the engine aborts (the test goes on instead).
	void crash(int signal = 11);
	// OS.crash(message): the FATAL error, then the crash handler.
	void os_crash(const std::string &message);
	// Runs `action` inside the next FileAccess call of that name (e.g.
	// "store_buffer"), on the thread that makes it: a crash or an engine error
	// there meets the library holding what it holds around its file work.
	void at_file_call(const std::string &call, std::function<void()> action);
	// Runs at the end of each crash report, where the engine aborts.
	void on_crash(std::function<void()> observer);
	// Runs inside each OS.delay_usec, on the pausing thread, before the pause.
	void on_delay(std::function<void()> observer);
	int crashes() const;
	std::vector<std::string> error_stream() const;
	// Loggers added with OS.add_logger and not removed.
	int engine_loggers() const;
	// A script's `object.free()`: false (after the engine's error) for a RefCounted.
	bool script_free(Object *object);

	// What the library did.
	std::vector<std::string> console() const;
	std::vector<Message> errors() const;
	std::vector<Message> library_errors() const;
	std::vector<Message> warnings() const;
	void clear_output();
	// Replaces the hook; set it while no library call runs. An empty function removes it.
	void set_output_hook(OutputHook hook);
	// On: printed lines, warnings and errors are neither stored nor echoed, only
	// counted (floods, benchmarks); the hook still sees them.
	void set_discard_output(bool discard);
	int64_t discarded_output() const;
	std::vector<std::string> docs() const;
	// The class reference handed over for `class_name`, if any.
	std::optional<std::string> doc_of(const std::string &class_name) const;
	std::vector<ClassRecord> extension_classes() const; // in registration order, unregistered ones included
	std::optional<ClassRecord> extension_class(const std::string &name) const;
	std::vector<std::string> unregistered_classes() const; // extension classes, in unregistration order
	bool class_exists(const std::string &name) const;
	Object *singleton(const std::string &name) const; // no error print, unlike global_get_singleton
	std::vector<std::string> singleton_names() const;
	int live_objects(const std::string &cls) const;    // objects whose class is exactly cls
	int freed_instances(const std::string &cls) const; // free_instance calls for extension class cls
	static int refcount(const Object *object);
	static std::string class_of(const Object *object);

	// Time.
	void set_ticks_msec(uint64_t ticks);
	void set_datetime(const std::string &utc, const std::string &local);
	int ticks_reads() const;
	int datetime_reads() const;

	// ProjectSettings, kept for the engine's whole life (across loads of the
	// library). Setting a value is what project.godot or a script's
	// ProjectSettings.set_setting does; nil erases it.
	void set_project_setting(const std::string &name, const Value &value);
	std::optional<ProjectSettingRecord> project_setting(const std::string &name) const;
	std::vector<std::string> project_setting_names() const; // in the order they were first set

	// The debugger: the messages queued and not yet delivered, taken (the
	// debugger's thread sends them; unload drops the rest); and those its full
	// queue dropped.
	std::vector<DebuggerMessage> take_debugger_messages();
	int64_t dropped_debugger_messages() const;
	// The end of a frame: runs the calls queued with call_deferred, in order
	// (calls queued meanwhile wait for the next); returns how many ran.
	int flush_message_queue();
	int queued_calls() const;
	// What a script running on this thread shows: its frames, innermost first
	// (Engine.capture_script_backtraces, and engine errors raised meanwhile).
	void set_script_stack(std::vector<ScriptFrame> frames);
	// Calls of Engine.capture_script_backtraces so far.
	int script_backtrace_captures() const;

	// FileAccess: user:// and res:// are folders under a fresh temporary directory.
	std::filesystem::path user_dir() const;
	std::filesystem::path os_path(const std::string &virtual_path) const;
	std::vector<std::string> file_calls(const std::string &virtual_path) const;
	int live_file_handles() const;
	// The paths of the files open now, one per handle, as they were opened.
	std::vector<std::string> open_file_paths() const;
	// The line feeds in each store call on the file, in order.
	std::vector<size_t> file_write_lines(const std::string &virtual_path) const;
	// OS.set_use_file_access_save_and_swap: WRITE opens go to a temporary file, renamed at close.
	void set_use_file_access_save_and_swap(bool enabled);
	// Free bytes on the fake's disk (none: no limit); writes beyond them fail as on a full disk.
	void set_disk_space(std::optional<uint64_t> bytes);

	// Everything created through the interface that still exists: a list of
	// descriptions, empty when nothing leaked.
	std::vector<std::string> leaks() const;

	// The raw interface lookup, for the fake's own tests.
	static gde::InterfaceFunctionPtr get_proc_address(const char *name);
	detail::State &state();

private:
	std::unique_ptr<detail::State> state_;
};

} // namespace fake
