// The engine sink: an object of a library class derived from the engine's
// Logger (the engine's word for a sink), in the engine's list of loggers
// (OS.add_logger): the engine then hands it every printed line and every error
// and warning, on the printing thread, the crash handler's report included.
#pragma once

#include "gdextension/core/class_binding.h"

#include <cstdint>

namespace gde {

// The engine's Logger.ErrorType.
enum EngineErrorType : int64_t {
	ENGINE_ERROR_TYPE_ERROR = 0,
	ENGINE_ERROR_TYPE_WARNING = 1,
	ENGINE_ERROR_TYPE_SCRIPT = 2,
	ENGINE_ERROR_TYPE_SHADER = 3,
};

// The arguments of Logger._log_error, as the engine passes them (Strings by pointer).
struct EngineErrorArgs {
	ConstStringPtr function;
	ConstStringPtr file;
	int64_t line;
	ConstStringPtr code;
	ConstStringPtr rationale;
	bool editor_notify;
	int64_t error_type;
	ConstTypePtr script_backtraces; // an Array of ScriptBacktrace
};

// What the engine's calls turn into. Neither may throw.
struct EngineSinkHooks {
	void (*message)(ConstStringPtr text, bool error) noexcept;
	void (*error)(const EngineErrorArgs &args) noexcept;
};

// The instance behind such an object ("LogEngineSink").
class EngineSink : public Instance {
public:
	using Instance::Instance;
};

// The creation record's virtual-method lookup of such a class: it answers
// _log_message and _log_error (by name and hash) with the installed hooks.
ClassCallVirtual engine_sink_virtual(void *class_userdata, ConstStringNamePtr name, uint32_t hash);
// Null: the calls return at once.
void set_engine_sink_hooks(const EngineSinkHooks *hooks);

// Takes the library's own reference to `sink` (a fresh object) and adds it to
// the engine's loggers; false when the engine has no OS (the object is then destroyed).
bool add_engine_sink(ObjectPtr sink);
// Removes it from the engine's loggers and gives the reference back, which frees it.
void remove_engine_sink(ObjectPtr sink);

} // namespace gde
