// The engine's debugger as the library uses it: whether a debugger session
// runs, a message to the editor, and a call the engine makes at the end of
// the frame (its message queue), on the main thread.
#pragma once

#include "gdextension/variant/values.h"

#include <optional>

namespace gde {

// The EngineDebugger singleton.
class Debugger {
public:
	// Null when the engine has none.
	static std::optional<Debugger> find();
	// EngineDebugger.is_active(): the game runs under the editor's (or a remote) debugger.
	bool is_active() const;
	// EngineDebugger.send_message(message, data): queued for the debugger's own
	// thread; the engine drops it when its queue is full. The name is an engine
	// String made once: every message is named the same.
	void send_message(const String &message, const Array &data) const;

private:
	explicit Debugger(ObjectPtr object) : object_(object) {}
	ObjectPtr object_;
};

// A Callable of the library's own, bound to `owner`: once the owner is gone a
// queued call is dropped by the engine, and the engine calls nothing of ours.
class DeferredCall {
public:
	using Run = void (*)(void *context);
	DeferredCall(ObjectPtr owner, Run run, void *context);
	DeferredCall(const DeferredCall &) = delete;
	DeferredCall &operator=(const DeferredCall &) = delete;
	~DeferredCall();

	// Callable.call_deferred(): `run(context)` at the end of the frame.
	void call_deferred() const;

private:
	static void call(void *userdata, const ConstVariantPtr *args, Int count, VariantPtr r_return, CallError *r_error);
	Run run_;
	void *context_;
	alignas(8) unsigned char callable_[CALLABLE_SIZE];
};

} // namespace gde
