// The state of the running fake engine, shared by its sources.
#pragma once

#include "fake_engine.h"
#include "internal.h"
#include "project_settings.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace fake::detail {

struct LoggerEntry;

struct State {
	Options options;

	// Loading.
	void *handle = nullptr;
	gde::Initialization init{};
	bool entry_ok = false;
	int level = -1; // highest initialised level, -1 before CORE
	bool editor_ran = false;
	std::vector<std::string> requested;
	std::string version_string;
	int library_token = 0; // its address is the library token

	// ClassDB. Unregistered extension classes move to the graveyard, so that
	// objects still pointing at them stay inspectable.
	mutable std::shared_mutex classes_mutex;
	std::map<std::string, std::unique_ptr<ClassInfo>> classes;
	std::vector<std::unique_ptr<ClassInfo>> graveyard;
	std::vector<std::string> extension_order;
	std::vector<std::string> unregistered;
	std::set<const EngineBind *> binds;

	// ObjectDB.
	mutable std::mutex objects_mutex;
	std::unordered_set<const Object *> objects;
	std::atomic<uint64_t> next_id{1};
	std::map<std::string, int> freed_instances;

	// Engine singletons.
	mutable std::mutex singletons_mutex;
	std::vector<std::pair<std::string, Object *>> singletons;
	Object *engine_object = nullptr;
	Object *time_object = nullptr;

	// Output.
	mutable std::mutex output_mutex;
	std::vector<std::string> console;
	std::vector<Message> errors;
	std::vector<Message> warnings;
	std::vector<std::string> docs;
	// Hooks are kept until the engine goes, so a print racing a replacement
	// still runs a live one.
	std::vector<std::unique_ptr<OutputHook>> hooks;
	std::atomic<const OutputHook *> hook{nullptr};
	std::atomic<bool> discard_output{false};
	std::atomic<int64_t> discarded{0};

	// Time.
	std::atomic<uint64_t> ticks{1234};
	std::string datetime_utc = "2025-03-14T09:26:53";
	std::string datetime_local = "2025-03-14T11:26:53";
	std::atomic<int> ticks_reads{0};
	std::atomic<int> datetime_reads{0};

	// ProjectSettings (project_settings.cpp); kept for the engine's whole life.
	ProjectSettingsData project_settings;

	// Files.
	std::filesystem::path root;
	mutable std::mutex files_mutex;
	std::map<std::string, std::vector<std::string>> file_calls;
	std::map<std::string, std::vector<size_t>> file_write_lines;
	std::vector<FileAccess *> open_files;
	std::optional<uint64_t> disk_space; // free bytes; none: no limit
	// Held around each write to the disk and while a crash observer looks: a
	// write() a process makes is whole or not made when the process dies.
	std::mutex disk_mutex;
	std::atomic<bool> save_and_swap{false};

	// Engine loggers (OS.add_logger), called on the printing thread as the engine's are.
	mutable std::mutex loggers_mutex;
	std::vector<std::shared_ptr<LoggerEntry>> loggers;
	Object *os_object = nullptr;
	std::vector<std::string> error_stream; // printerr lines: the crash report
	std::string at_file_call;              // guarded by files_mutex, with its action
	std::function<void()> file_call_action;
	std::function<void()> crash_observer; // set while no library call runs
	std::function<void()> delay_observer; // the same
	int crashes = 0;

	// The debugger and the message queue (debugger.cpp).
	Object *debugger_object = nullptr;
	mutable std::mutex debugger_mutex;
	std::vector<DebuggerMessage> debugger_messages;
	int64_t dropped_messages = 0;
	std::vector<void *> deferred_calls; // Callable slots' data, each holding a reference
	std::vector<ScriptFrame> script_stack;
	std::atomic<int> backtrace_captures{0};
	void register_debugger_classes();
	bool has_object_with_id(uint64_t id) const;
	// An Array of ScriptBacktrace at `slot` (constructed) for the current script stack.
	void script_backtraces(void *slot);

	void register_logger_classes();
	// An error or warning reaching the loggers' _log_error (code = description).
	void log_error_to_loggers(const Message &message, const std::string &rationale, int64_t error_type);
	// A printed line reaching the loggers' _log_message.
	void log_message_to_loggers(const std::string &text, bool error);
	// print_error(String): the error stream, as the crash handler prints.
	void printerr(const std::string &text);
	void crash(int signal);

	void engine_error(const std::string &description, const char *function);
	// Stores or discards one line of output, then runs the hook.
	void output(Output kind, Message message);
	void log_file_call(const std::string &path, const char *call);
	ClassInfo *find_class(const std::string &name) const;
	ClassInfo &add_engine_class(const std::string &name, const std::string &parent, std::function<Object *()> factory);
	void add_bind(const std::string &cls, const std::string &method, int64_t hash, bool is_static,
	        std::function<void(Object *, const void *const *, void *)> call);
	void remove_class(const std::string &name);
	void register_core_classes();
	void register_file_classes();
	void register_dir_listing();
	void register_scene_classes();
	void unregister_scene_classes();
	void register_project_settings();
	void register_core_singletons();
	void unregister_core_singletons();
	bool has_singleton(const std::string &name) const;
	// The engine's own singletons, which no one may unregister.
	static bool is_core_singleton(const std::string &name);
	std::string to_os_path(const std::string &virtual_path) const;
};

} // namespace fake::detail
