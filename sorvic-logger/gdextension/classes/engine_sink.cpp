#include "gdextension/classes/engine_sink.h"

#include "gdextension/variant/values.h"

#include <atomic>
#include <string>

namespace gde {

namespace {

// Hashes of the two virtual methods, as extension_api.json gives them.
constexpr uint32_t LOG_MESSAGE_HASH = 2678287736;
constexpr uint32_t LOG_ERROR_HASH = 27079556;

std::atomic<const EngineSinkHooks *> installed{nullptr};

bool bool_arg(ConstTypePtr arg) {
	return *static_cast<const Bool *>(arg) != 0;
}

int64_t int_arg(ConstTypePtr arg) {
	return *static_cast<const int64_t *>(arg);
}

// _log_message(message: String, error: bool)
void call_log_message(ClassInstancePtr, const ConstTypePtr *args, TypePtr) {
	if (const EngineSinkHooks *hooks = installed.load()) {
		hooks->message(args[0], bool_arg(args[1]));
	}
}

// _log_error(function, file, line, code, rationale, editor_notify, error_type, script_backtraces)
void call_log_error(ClassInstancePtr, const ConstTypePtr *args, TypePtr) {
	if (const EngineSinkHooks *hooks = installed.load()) {
		const EngineErrorArgs error{
		        args[0], args[1], int_arg(args[2]), args[3], args[4], bool_arg(args[5]), int_arg(args[6]), args[7]};
		hooks->error(error);
	}
}

ObjectPtr os_singleton() {
	const StringName name("OS");
	return api.global_get_singleton(name.ptr());
}

} // namespace

ClassCallVirtual engine_sink_virtual(void *, ConstStringNamePtr name, uint32_t hash) {
	try {
		const std::string method = string_name_to_utf8(name);
		if (method == "_log_message" && hash == LOG_MESSAGE_HASH) {
			return &call_log_message;
		}
		if (method == "_log_error" && hash == LOG_ERROR_HASH) {
			return &call_log_error;
		}
	} catch (...) {
		// not answered: the engine then calls nothing
	}
	return nullptr;
}

void set_engine_sink_hooks(const EngineSinkHooks *hooks) {
	installed.store(hooks);
}

bool add_engine_sink(ObjectPtr sink) {
	if (sink == nullptr) {
		return false;
	}
	ObjectPtr os = os_singleton();
	if (os == nullptr) {
		api.object_destroy(sink);
		return false;
	}
	Bool referenced = 0;
	call(EngineMethod::ref_counted_init_ref, sink, {}, &referenced);
	// A Ref argument travels as a pointer to its slot, which holds the object pointer.
	call(EngineMethod::os_add_logger, os, {&sink}, nullptr);
	return true;
}

void remove_engine_sink(ObjectPtr sink) {
	if (ObjectPtr os = os_singleton()) {
		call(EngineMethod::os_remove_logger, os, {&sink}, nullptr);
	}
	Bool last = 0;
	call(EngineMethod::ref_counted_unreference, sink, {}, &last);
	if (last != 0) {
		api.object_destroy(sink);
	}
}

} // namespace gde
