#include "pipeline/engine_log.h"

#include "gdextension/classes/engine_sink.h"
#include "gdextension/classes/script_frames.h"
#include "gdextension/variant/values.h"
#include "pipeline/builder.h"

#include <optional>
#include <string>

namespace sorvic_logger::pipeline {

namespace {

constexpr std::string_view CRASH_MARK = ": Program crashed";
constexpr std::string_view FATAL_MARK = "FATAL:";
constexpr char SCRIPT_BACKTRACE_KEY[] = "script_backtrace";

void crash_flush() noexcept {
	visit_release_target([](ReleaseTarget &target, void *) { target.flush_on_crash(); }, nullptr, DuringChange::go_on);
}

void on_message(gde::ConstStringPtr text, bool error) noexcept {
	// Only the error stream carries the crash report; the rest is left unread.
	// (The library's own lines are never on it: its reports reach _log_error.)
	if (!error) {
		return;
	}
	try {
		if (is_crash_report(gde::to_utf8(text))) {
			crash_flush();
		}
	} catch (...) {
		// nothing to do: the engine's own report goes on
	}
}

struct Captured {
	const gde::EngineErrorArgs &args;
	const std::string &code;
};

// Runs with the singleton held by the release count, on the printing thread.
void capture(ReleaseTarget &target, void *context) {
	if (!target.captures_engine_errors() || target.busy_on_this_thread()) {
		return;
	}
	const Captured &error = *static_cast<const Captured *>(context);
	std::optional<LogBuilder> entry;
	try {
		std::string rationale = gde::to_utf8(error.args.rationale);
		entry.emplace(std::string(ENGINE_TAG), level_of(error.args.error_type),
		        rationale.empty() ? std::string(error.code) : std::move(rationale));
		entry->attach("function", gde::to_utf8(error.args.function));
		entry->attach("file", gde::to_utf8(error.args.file));
		entry->attach("line", std::to_string(error.args.line));
		// An error raised by a script: where in the script, and its stack.
		if (error.args.script_backtraces != nullptr) {
			if (std::optional<gde::ScriptFrame> frame = gde::innermost_frame(error.args.script_backtraces)) {
				entry->set_source({std::move(frame->file), frame->line, std::move(frame->function)});
			}
			std::string backtrace = gde::backtraces_text(error.args.script_backtraces);
			if (!backtrace.empty()) {
				entry->attach(SCRIPT_BACKTRACE_KEY, std::move(backtrace));
			}
		}
		entry->set_quiet();
		target.take_released(*entry, OwnHold::go_on);
	} catch (...) {
		// dropped: reporting it would be one more engine error to capture
	}
	if (entry) {
		entry->take_level(); // never handed over a second time by its destructor
	}
}

void on_error(const gde::EngineErrorArgs &args) noexcept {
	// The library's own lines (console lines of WARNING, ERROR and FATAL entries, its reports).
	if (gde::reporting_on_this_thread()) {
		return;
	}
	try {
		const std::string code = gde::to_utf8(args.code);
		Captured error{args, code};
		visit_release_target(&capture, &error);
		if (is_fatal_check(args.error_type, code)) {
			crash_flush();
		}
	} catch (...) {
		// the engine's own output goes on
	}
}

const gde::EngineSinkHooks HOOKS{&on_message, &on_error};

gde::ObjectPtr engine_sink = nullptr;

} // namespace

extern const gde::ClassDef LOG_ENGINE_SINK_CLASS;
// Internal: not exposed to scripts, no documentation.
const gde::ClassDef LOG_ENGINE_SINK_CLASS{"LogEngineSink", "Logger", false,
        &gde::create_callback<gde::EngineSink, LOG_ENGINE_SINK_CLASS>,
        &gde::free_callback<gde::EngineSink, LOG_ENGINE_SINK_CLASS>, {}, {}, {}, nullptr, &gde::engine_sink_virtual,
        false};

void start_engine_sink() {
	gde::register_class(LOG_ENGINE_SINK_CLASS);
	gde::set_engine_sink_hooks(&HOOKS);
	auto *instance = gde::create_instance<gde::EngineSink>(LOG_ENGINE_SINK_CLASS);
	if (instance != nullptr && gde::add_engine_sink(instance->owner())) {
		engine_sink = instance->owner();
	}
}

void stop_engine_sink() {
	gde::set_engine_sink_hooks(nullptr);
	if (engine_sink != nullptr) {
		gde::remove_engine_sink(engine_sink);
		engine_sink = nullptr;
	}
	gde::unregister_class(LOG_ENGINE_SINK_CLASS);
}

bool is_crash_report(std::string_view line) {
	return line.find(CRASH_MARK) != std::string_view::npos;
}

bool is_fatal_check(int64_t error_type, std::string_view code) {
	return error_type == gde::ENGINE_ERROR_TYPE_ERROR && code.starts_with(FATAL_MARK);
}

record::Level level_of(int64_t error_type) {
	return error_type == gde::ENGINE_ERROR_TYPE_WARNING ? record::Level::WARNING : record::Level::ERROR;
}

} // namespace sorvic_logger::pipeline
