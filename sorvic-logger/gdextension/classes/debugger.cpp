/*
 * Wraps the engine's debugger singleton and turns a plain function with its context into a
 * Callable the engine can run later. A Debugger borrows the singleton pointer and owns nothing. A
 * DeferredCall stores its own address in the Callable, so it must stay in place and outlive a
 * queued call whose owner still lives.
 */
#include "gdextension/classes/debugger.h"

namespace gde {

std::optional<Debugger> Debugger::find() {
	const StringName name("EngineDebugger");
	ObjectPtr object = api.global_get_singleton(name.ptr());
	if (object == nullptr) {
		return std::nullopt;
	}
	return Debugger(object);
}

bool Debugger::is_active() const {
	Bool active = 0;
	call(EngineMethod::engine_debugger_is_active, object_, {}, &active);
	return active != 0;
}

void Debugger::send_message(const String &message, const Array &data) const {
	call(EngineMethod::engine_debugger_send_message, object_, {message.ptr(), data.ptr()}, nullptr);
}

DeferredCall::DeferredCall(ObjectPtr owner, Run run, void *context) : run_(run), context_(context) {
	CallableCustomInfo2 info{};
	info.callable_userdata = this;
	info.token = library;
	info.object_id = api.object_get_instance_id(owner);
	info.call_func = &DeferredCall::call;
	// No free function: the engine may hold a copy after the library is gone.
	api.callable_custom_create2(callable_, &info);
}

DeferredCall::~DeferredCall() {
	types.callable_destructor(callable_);
}

void DeferredCall::call_deferred() const {
	builtin(BuiltinMethod::callable_call_deferred)(const_cast<unsigned char *>(callable_), nullptr, nullptr, 0);
}

// The engine passes back the userdata given at creation, which leads to the stored function and
// context.
void DeferredCall::call(void *userdata, const ConstVariantPtr *, Int, VariantPtr, CallError *r_error) {
	r_error->error = CALL_OK;
	const auto *self = static_cast<const DeferredCall *>(userdata);
	self->run_(self->context_);
}

} // namespace gde
