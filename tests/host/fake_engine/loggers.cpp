// The engine's loggers as core/core_bind.cpp and core/io/logger.cpp make them:
// the class Logger with its two virtual methods, OS.add_logger and
// OS.remove_logger (the OS keeps a reference to each logger), every printed
// line, error and warning handed to each logger on the printing thread, with
// the engine's per-thread guards against re-entry (core/string/print_string.cpp,
// core/error/error_macros.cpp), and the crash handler's report printed through
// them (platform/linuxbsd/crash_handler_linuxbsd.cpp).
#include "binds.h"
#include "state.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <iostream>
#include <thread>

namespace fake::detail {

// One logger in the OS's list, with the virtual-method pointers the engine
// caches per object on the first call (Object::_gdvirtual_init_method_ptr).
struct LoggerEntry {
	Object *object = nullptr;
	std::mutex cache_mutex;
	bool looked_up[2] = {false, false};
	gde::ClassCallVirtual methods[2] = {nullptr, nullptr};
};

namespace {

constexpr int LOG_MESSAGE = 0;
constexpr int LOG_ERROR = 1;
constexpr const char *VIRTUAL_NAMES[] = {"_log_message", "_log_error"};
constexpr uint32_t VIRTUAL_HASHES[] = {2678287736u, 27079556u};

// The engine's guards: a print made while this thread prints (or an error
// while it prints an error) goes to the fallback output, not to the loggers.
thread_local bool is_printing = false;
thread_local bool is_printing_error = false;

Object *ref_arg(const void *const *args, const char *what) {
	if (args == nullptr || args[0] == nullptr) {
		fault(std::string(what) + ": null argument pointer");
	}
	Object *object = *static_cast<Object *const *>(args[0]);
	if (object != nullptr) {
		check_object(object, what);
	}
	return object;
}

gde::ClassCallVirtual virtual_of(LoggerEntry &entry, int which) {
	std::lock_guard lock(entry.cache_mutex);
	if (!entry.looked_up[which]) {
		entry.looked_up[which] = true;
		ClassInfo *ext = entry.object->extension;
		if (ext != nullptr && ext->get_virtual != nullptr) {
			void *name = nullptr;
			name_new(&name, VIRTUAL_NAMES[which]);
			entry.methods[which] = ext->get_virtual(ext->class_userdata, &name, VIRTUAL_HASHES[which]);
			name_destroy(&name);
		}
	}
	return entry.methods[which];
}

std::vector<std::shared_ptr<LoggerEntry>> snapshot(State &s) {
	std::lock_guard lock(s.loggers_mutex);
	return s.loggers;
}

void call_virtual(LoggerEntry &entry, int which, const void *const *args) {
	gde::ClassCallVirtual fn = virtual_of(entry, which);
	if (fn == nullptr) {
		return; // not overridden: the engine's Logger does nothing
	}
	if (!is_live_object(entry.object) || entry.object->extension_instance == nullptr) {
		fault("a logger in the OS's list was freed while the OS still holds it");
	}
	fn(entry.object->extension_instance, args, nullptr);
}

} // namespace

void State::register_logger_classes() {
	add_engine_class("Logger", "RefCounted", [this] {
		auto *o = new RefCounted;
		o->native_class = find_class("Logger");
		o->id = next_id.fetch_add(1) | (uint64_t(1) << 63);
		std::lock_guard lock(objects_mutex);
		objects.insert(o);
		return static_cast<Object *>(o);
	});
	add_engine_class("OS", "Object", nullptr);
	os_object = new Object;
	os_object->native_class = find_class("OS");
	os_object->id = next_id.fetch_add(1);
	os_object->engine_owned = true;
	{
		std::lock_guard lock(objects_mutex);
		objects.insert(os_object);
	}
	add_bind("OS", "get_process_id", 3905245786, false, [this](Object *, const void *const *, void *r_ret) {
		ret_int(r_ret, options.process_id, "OS.get_process_id");
	});
	// The engine takes the int32 as unsigned: a negative pause would last over an hour.
	add_bind("OS", "delay_usec", 998575451, false, [this](Object *, const void *const *args, void *) {
		const int64_t usec = *static_cast<const int64_t *>(arg_ptr(args, 0, "OS.delay_usec"));
		if (usec < 0 || usec > INT32_MAX) {
			fault("OS.delay_usec(" + std::to_string(usec) + "): not a pause the engine's int32 argument holds");
		}
		if (delay_observer) {
			delay_observer();
		}
		std::this_thread::sleep_for(std::chrono::microseconds(usec));
	});
	ClassInfo *logger_class = find_class("Logger");
	add_bind("OS", "add_logger", 4261188958, false, [this, logger_class](Object *, const void *const *args, void *) {
		Object *object = ref_arg(args, "OS.add_logger");
		// The Ref<Logger> argument is null for anything that is not a Logger.
		if (object == nullptr || !object->native_class->inherits(logger_class)) {
			engine_error("Condition \"p_logger.is_null()\" is true.", "OS::add_logger");
			return;
		}
		std::unique_lock lock(loggers_mutex);
		for (const auto &entry : loggers) {
			if (entry->object == object) {
				lock.unlock(); // the error reaches the loggers
				engine_error("Could not add logger, as it has already been added.", "OS::add_logger");
				return;
			}
		}
		auto entry = std::make_shared<LoggerEntry>();
		ref_assign(&entry->object, object, true); // the list's own Ref
		loggers.push_back(std::move(entry));
	});
	add_bind("OS", "remove_logger", 4261188958, false, [this, logger_class](Object *, const void *const *args, void *) {
		Object *object = ref_arg(args, "OS.remove_logger");
		if (object == nullptr || !object->native_class->inherits(logger_class)) {
			engine_error("Condition \"p_logger.is_null()\" is true.", "OS::remove_logger");
			return;
		}
		std::shared_ptr<LoggerEntry> removed;
		{
			std::lock_guard lock(loggers_mutex);
			for (auto it = loggers.begin(); it != loggers.end(); ++it) {
				if ((*it)->object == object) {
					removed = *it;
					loggers.erase(it);
					break;
				}
			}
		}
		if (!removed) {
			engine_error("Could not remove logger, as it hasn't been added.", "OS::remove_logger");
			return;
		}
		Object *held = removed->object;
		removed->object = nullptr;
		ref_release(held);
	});
}

void State::log_error_to_loggers(const Message &message, const std::string &rationale, int64_t error_type) {
	if (is_printing_error) {
		return; // the engine prints such an error with its fallback, to stderr only
	}
	is_printing_error = true;
	void *function = nullptr;
	void *file = nullptr;
	void *code = nullptr;
	void *why = nullptr;
	void *backtraces = nullptr;
	string_new(&function, message.function);
	string_new(&file, message.file);
	string_new(&code, message.description);
	string_new(&why, rationale);
	array_new(&backtraces);
	// Raised while a script runs: the engine hands its backtrace over.
	bool in_script = false;
	{
		std::lock_guard lock(debugger_mutex);
		in_script = !script_stack.empty();
	}
	if (in_script) {
		script_backtraces(&backtraces);
	}
	const int64_t line = message.line;
	const uint8_t editor_notify = message.editor_notify ? 1 : 0;
	// PtrToArg encodings: String by pointer, int as int64, bool as one byte, Array by pointer.
	const void *args[] = {&function, &file, &line, &code, &why, &editor_notify, &error_type, &backtraces};
	for (const auto &entry : snapshot(*this)) {
		call_virtual(*entry, LOG_ERROR, args);
	}
	string_destroy(&function);
	string_destroy(&file);
	string_destroy(&code);
	string_destroy(&why);
	array_destroy(&backtraces);
	is_printing_error = false;
}

void State::log_message_to_loggers(const std::string &text, bool error) {
	if (is_printing) {
		return;
	}
	is_printing = true;
	void *message = nullptr;
	string_new(&message, text);
	const uint8_t is_error = error ? 1 : 0;
	const void *args[] = {&message, &is_error};
	for (const auto &entry : snapshot(*this)) {
		call_virtual(*entry, LOG_MESSAGE, args);
	}
	string_destroy(&message);
	is_printing = false;
}

void State::printerr(const std::string &text) {
	{
		std::lock_guard lock(output_mutex);
		if (!discard_output.load(std::memory_order_relaxed)) {
			std::cerr << text << "\n";
		}
		error_stream.push_back(text);
	}
	log_message_to_loggers(text + "\n", true);
}

// handle_crash() (CrashHandlerException() on Windows), up to its abort(): the
// report, line by line, through print_error(String).
void State::crash(int signal) {
	{
		std::lock_guard lock(output_mutex);
		++crashes;
	}
	printerr("\n================================================================");
#if defined(_WIN32)
	// The official Windows builds' handler (platform/windows/crash_handler_windows_seh.cpp) names no signal.
	(void)signal;
	printerr("CrashHandlerException: Program crashed");
#else
	printerr("handle_crash: Program crashed with signal " + std::to_string(signal));
#endif
	printerr("Engine version: " + version_string);
	printerr("Dumping the backtrace. ");
	printerr("[1] /lib/x86_64-linux-gnu/libc.so.6(+0x42520) [0x7f0000042520] (??:0)");
	printerr("[2] fake::Engine::crash() (fake_engine/loggers.cpp:0)");
	printerr("-- END OF C++ BACKTRACE --");
	printerr("================================================================");
	if (crash_observer) {
		// The moment of abort(): what is on disk now is what a dead process leaves.
		std::lock_guard disk(disk_mutex);
		crash_observer();
	}
}

} // namespace fake::detail

namespace fake {

using namespace detail;

void Engine::report_engine_error(Output kind, const std::string &code, const std::string &rationale,
        const std::string &function, const std::string &file, int32_t line, int64_t error_type) {
	State &s = *state_;
	Message m;
	m.description = code;
	m.function = function;
	m.file = file;
	m.line = line;
	{
		std::lock_guard lock(s.output_mutex);
		std::cerr << (kind == Output::warning ? "WARNING: " : "ERROR: ") << (rationale.empty() ? code : rationale)
		          << "\n   at: " << function << " (" << file << ":" << line << ")\n";
		(kind == Output::warning ? s.warnings : s.errors).push_back(m);
	}
	s.log_error_to_loggers(m, rationale, error_type);
}

void Engine::push_error(const std::string &text) {
	report_engine_error(Output::error, text, "", "push_error", "core/variant/variant_utility.cpp", 1098, 0);
}

void Engine::push_warning(const std::string &text) {
	report_engine_error(Output::warning, text, "", "push_warning", "core/variant/variant_utility.cpp", 1108, 1);
}

void Engine::printerr(const std::string &text) {
	state_->printerr(text);
}

void Engine::crash(int signal) {
	state_->crash(signal);
}

void Engine::os_crash(const std::string &message) {
	// CRASH_NOW_MSG: the FATAL error first, then the trap that the crash handler catches.
	report_engine_error(
	        Output::error, "FATAL: Method/function failed.", message, "crash", "core/core_bind.cpp", 338, 0);
	state_->crash(4);
}

void Engine::at_file_call(const std::string &call, std::function<void()> action) {
	std::lock_guard lock(state_->files_mutex);
	state_->at_file_call = call;
	state_->file_call_action = std::move(action);
}

void Engine::on_crash(std::function<void()> observer) {
	state_->crash_observer = std::move(observer);
}

void Engine::on_delay(std::function<void()> observer) {
	state_->delay_observer = std::move(observer);
}

int Engine::crashes() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->crashes;
}

std::vector<std::string> Engine::error_stream() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->error_stream;
}

int Engine::engine_loggers() const {
	std::lock_guard lock(state_->loggers_mutex);
	return static_cast<int>(state_->loggers.size());
}

bool Engine::script_free(Object *object) {
	check_object(object, "free()");
	// Object::callp("free"): refused for RefCounted, else memdelete, whatever refers to it.
	if (object->is_ref_counted()) {
		state_->engine_error("Can't free a RefCounted object.", "Object::callp");
		return false;
	}
	delete_object(object);
	return true;
}

} // namespace fake
