// The engine's debugger as a game under the editor has it (EngineDebugger,
// whose messages wait in a bounded queue for the debugger's thread), the
// message queue that call_deferred feeds (run at the end of a frame), custom
// Callables, and the script backtraces of Engine.capture_script_backtraces.
#include "binds.h"

#include <functional>
#include <thread>

namespace fake::detail {

namespace {

// What a Callable slot points to; copies share it.
struct CallableData {
	// Starts at one for the slot that callable_custom_create2 fills; each copy and each queued
	// deferred call adds its own.
	std::atomic<int> refs{1};
	// The caller's struct is copied in, so it may go away once callable_custom_create2 has
	// returned.
	gde::CallableCustomInfo2 info{};
};

// The slot itself holds only a pointer. It is returned by reference so that callers can both read
// and replace it.
CallableData *&callable_slot(void *slot) {
	return *static_cast<CallableData **>(slot);
}

// Faults on a null slot. callable_destroy leaves null behind, so a second destroy or a later copy
// of the same slot ends here.
CallableData *callable_of(const void *slot, const char *where) {
	CallableData *data = *static_cast<CallableData *const *>(slot);
	if (data == nullptr) {
		fault(std::string(where) + ": a Callable that was never constructed or was destroyed");
	}
	return data;
}

// fetch_sub gives the count before the subtraction, so 1 means this was the last reference. With
// two holders, the first release sees 2 and frees nothing, the second sees 1 and frees. free_func
// has to run before the delete because its pointer and userdata live in data.
void release_callable(CallableData *data) {
	if (data->refs.fetch_sub(1) == 1) {
		if (data->info.free_func != nullptr) {
			data->info.free_func(data->info.callable_userdata);
		}
		delete data;
		--counters.callables;
	}
}

struct ScriptBacktrace : RefCounted {
	std::vector<ScriptFrame> frames;
};

// The cast is unchecked, so self must come from make_object<ScriptBacktrace>; only the
// ScriptBacktrace binds and their index check use it.
ScriptBacktrace &backtrace_of(Object *self) {
	return *static_cast<ScriptBacktrace *>(self);
}

// Turns argument 0 into a valid index or -1, which the getters map to "" or to line -1. With two
// frames, 0 and 1 pass, while 2 and -3 log an error and give -1.
int64_t frame_index(Object *self, const void *const *args, const char *what) {
	const int64_t index = arg_int(args, 0);
	if (index < 0 || index >= int64_t(backtrace_of(self).frames.size())) {
		// The engine's ERR_FAIL_INDEX_V: an error, and the empty value.
		state().engine_error(std::string("Index p_index = ") + std::to_string(index) + " is out of bounds.", what);
		return -1;
	}
	return index;
}

} // namespace

// Compares the whole id, including the top bit that make_object sets on reference-counted objects.
// flush_message_queue relies on this to learn whether a call's owner still exists.
bool State::has_object_with_id(uint64_t id) const {
	std::lock_guard lock(objects_mutex);
	for (const Object *o : objects) {
		if (o->id == id) {
			return true;
		}
	}
	return false;
}

namespace {

// Only tells threads apart, for the sender recorded with each debugger message; it is a hash, not
// the system's thread number.
uint64_t thread_number() {
	return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

} // namespace

// Overwrites slot without releasing what it held, so slot must be new or already destroyed.
void callable_copy(void *slot, const void *src) {
	CallableData *data = callable_of(src, "a Callable copy");
	data->refs.fetch_add(1);
	callable_slot(slot) = data;
}

void callable_destroy(void *slot) {
	// A reference to the slot, so the last line clears the slot itself and not a local copy.
	CallableData *&data = callable_slot(slot);
	release_callable(callable_of(slot, "the Callable destructor"));
	data = nullptr;
}

// Null gives 0, the same id that flush_message_queue reads as a call without an owner.
gde::ObjectInstanceId object_get_instance_id(gde::ConstObjectPtr p_object) {
	if (p_object == nullptr) {
		return 0;
	}
	return check_object(p_object, "object_get_instance_id")->id;
}

void callable_custom_create2(gde::TypePtr r_callable, gde::CallableCustomInfo2 *p_info) {
	if (r_callable == nullptr || p_info == nullptr) {
		fault("callable_custom_create2 without its slot or info");
	}
	if (p_info->call_func == nullptr) {
		fault("callable_custom_create2: a custom Callable needs call_func");
	}
	// Engine::load hands the address of library_token to the entry function, so comparing
	// addresses proves where the token came from.
	if (p_info->token != static_cast<void *>(&state().library_token)) {
		fault("callable_custom_create2: the token is not the library's");
	}
	auto *data = new CallableData;
	data->info = *p_info;
	++counters.callables;
	callable_slot(r_callable) = data;
}

// Variant arguments by pointer, none expected; no return.
void callable_call_deferred(gde::TypePtr base, const gde::ConstTypePtr *, gde::TypePtr, int count) {
	if (count != 0) {
		fault("Callable.call_deferred: the library's calls take no arguments");
	}
	CallableData *data = callable_of(base, "Callable.call_deferred");
	// The queue holds its own reference, so the caller may destroy its Callable at once.
	// flush_message_queue gives this reference back, whether it runs the call or drops it.
	data->refs.fetch_add(1);
	State &s = state();
	std::lock_guard lock(s.debugger_mutex);
	s.deferred_calls.push_back(data);
}

void array_push_back(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr, int count) {
	if (count != 1 || args == nullptr || args[0] == nullptr) {
		fault("Array.push_back needs its value");
	}
	check_var(args[0], "the value of Array.push_back");
	// The copy is not destroyed here, because the stored item takes over whatever it holds.
	Var copy;
	var_copy(&copy, static_cast<const Var *>(args[0]));
	array_data(base).items.push_back(copy);
}

void State::script_backtraces(void *slot) {
	std::vector<ScriptFrame> frames;
	{
		// The stack is copied and the lock released before make_object, which takes objects_mutex,
		// so the two are not held together.
		std::lock_guard lock(debugger_mutex);
		frames = script_stack;
	}
	// One backtrace per script language (here GDScript), empty outside scripts.
	auto *backtrace = static_cast<ScriptBacktrace *>(make_object<ScriptBacktrace>(*this, "ScriptBacktrace"));
	backtrace->frames = std::move(frames);
	Var item;
	var_from_object(&item, backtrace);
	array_data(slot).items.push_back(item);
}

void State::register_debugger_classes() {
	add_engine_class("EngineDebugger", "Object", nullptr);
	add_engine_class("ScriptBacktrace", "RefCounted", nullptr);

	add_bind("EngineDebugger", "is_active", 2240911060, false, [this](Object *, const void *const *, void *r_ret) {
		ret_bool(r_ret, options.debugger_active, "EngineDebugger.is_active");
	});
	add_bind("EngineDebugger", "send_message", 1209351045, false, [this](Object *, const void *const *args, void *) {
		const std::string name = string_utf8(arg_ptr(args, 0, "EngineDebugger.send_message"));
		const void *data = arg_ptr(args, 1, "EngineDebugger.send_message");
		// The engine's RemoteDebugger: nothing goes while no peer is connected.
		if (!options.debugger_active) {
			// Returns before the queue limit is looked at, so messages sent while inactive are not
			// counted as dropped.
			return;
		}
		DebuggerMessage message{name, Value(), thread_number()};
		Var *v = message.data.raw();
		var_nil(v);
		v->type = gde::TYPE_ARRAY;
		array_copy(var_opaque(v), data);
		std::lock_guard lock(debugger_mutex);
		// A limit of 0 means no bound. With a limit of 2 and two messages waiting, the third is
		// counted and discarded; the waiting ones stay.
		if (options.debugger_queue_limit != 0 && debugger_messages.size() >= options.debugger_queue_limit) {
			++dropped_messages;
			return;
		}
		debugger_messages.push_back(std::move(message));
	});

	add_bind("Engine", "capture_script_backtraces", 873284517, false,
	        [this](Object *, const void *const *args, void *r_ret) {
		        arg_bool(args, 0);
		        need_ret(r_ret, "Engine.capture_script_backtraces");
		        ++backtrace_captures;
		        // The result is built in a temporary array and then assigned, since the return
		        // slot already holds a value that must be replaced properly; the temporary's own
		        // reference is dropped last.
		        void *fresh = nullptr;
		        array_new(&fresh);
		        script_backtraces(&fresh);
		        array_assign(r_ret, &fresh);
		        array_destroy(&fresh);
	        });

	add_bind("ScriptBacktrace", "get_frame_count", 3905245786, false,
	        [](Object *self, const void *const *, void *r_ret) {
		        ret_int(r_ret, int64_t(backtrace_of(self).frames.size()), "ScriptBacktrace.get_frame_count");
	        });
	add_bind("ScriptBacktrace", "get_frame_function", 844755477, false,
	        [](Object *self, const void *const *args, void *r_ret) {
		        const int64_t i = frame_index(self, args, "ScriptBacktrace::get_frame_function");
		        ret_string(r_ret, i < 0 ? "" : backtrace_of(self).frames[size_t(i)].function,
		                "ScriptBacktrace.get_frame_function");
	        });
	add_bind("ScriptBacktrace", "get_frame_file", 844755477, false,
	        [](Object *self, const void *const *args, void *r_ret) {
		        const int64_t i = frame_index(self, args, "ScriptBacktrace::get_frame_file");
		        ret_string(r_ret, i < 0 ? "" : backtrace_of(self).frames[size_t(i)].file,
		                "ScriptBacktrace.get_frame_file");
	        });
	add_bind("ScriptBacktrace", "get_frame_line", 923996154, false,
	        [](Object *self, const void *const *args, void *r_ret) {
		        const int64_t i = frame_index(self, args, "ScriptBacktrace::get_frame_line");
		        ret_int(r_ret, i < 0 ? -1 : backtrace_of(self).frames[size_t(i)].line,
		                "ScriptBacktrace.get_frame_line");
	        });
	// The engine's text: a heading, then one line per frame, innermost first.
	add_bind("ScriptBacktrace", "format", 3464456933, false, [](Object *self, const void *const *args, void *r_ret) {
		const std::string indent_all(size_t(std::max<int64_t>(arg_int(args, 0), 0)), ' ');
		const std::string indent_frames(size_t(std::max<int64_t>(arg_int(args, 1), 0)), ' ');
		const std::vector<ScriptFrame> &frames = backtrace_of(self).frames;
		std::string text;
		// Without frames the text stays empty, with no heading either.
		if (!frames.empty()) {
			text = indent_all + "GDScript backtrace (most recent call first):";
			for (size_t i = 0; i < frames.size(); ++i) {
				text += "\n" + indent_all + indent_frames + "[" + std::to_string(i) + "] " + frames[i].function + " (" +
				        frames[i].file + ":" + std::to_string(frames[i].line) + ")";
			}
		}
		ret_string(r_ret, text, "ScriptBacktrace.format");
	});

	debugger_object = make_object<Object>(*this, "EngineDebugger");
	// Engine::leaks skips engine-owned objects, so this one is not reported.
	debugger_object->engine_owned = true;
}

} // namespace fake::detail

namespace fake {

// Hands over the waiting messages and leaves the queue empty, which also makes room under the
// limit again. The dropped count is untouched.
std::vector<DebuggerMessage> Engine::take_debugger_messages() {
	detail::State &s = state();
	std::lock_guard lock(s.debugger_mutex);
	return std::exchange(s.debugger_messages, {});
}

int64_t Engine::dropped_debugger_messages() const {
	std::lock_guard lock(state_->debugger_mutex);
	return state_->dropped_messages;
}

// Runs what was queued before the call and returns how many ran, not counting calls dropped for a
// lost owner.
int Engine::flush_message_queue() {
	detail::State &s = state();
	std::vector<void *> calls;
	{
		std::lock_guard lock(s.debugger_mutex);
		// Swapped out so the calls run without the lock, which callable_call_deferred takes as
		// well. A call queued meanwhile lands in the emptied list and waits for the next flush.
		calls.swap(s.deferred_calls);
	}
	int ran = 0;
	for (void *call : calls) {
		auto *data = static_cast<detail::CallableData *>(call);
		const gde::ObjectInstanceId owner = data->info.object_id;
		// The engine drops a queued call whose object is gone.
		if (owner == 0 || s.has_object_with_id(owner)) {
			detail::Var ret;
			detail::var_nil(&ret);
			gde::CallError error{};
			data->info.call_func(data->info.callable_userdata, nullptr, 0, &ret, &error);
			detail::var_destroy(&ret);
			if (error.error != gde::CALL_OK) {
				detail::fault("a deferred call reported call error " + std::to_string(error.error));
			}
			++ran;
		}
		// Done for dropped calls too. It may be the last reference, in which case the library's
		// free_func runs here.
		detail::release_callable(data);
	}
	return ran;
}

int Engine::queued_calls() const {
	std::lock_guard lock(state_->debugger_mutex);
	return int(state_->deferred_calls.size());
}

int Engine::script_backtrace_captures() const {
	return state_->backtrace_captures.load();
}

// Affects later captures only; a ScriptBacktrace made earlier keeps its own copy of the frames.
void Engine::set_script_stack(std::vector<ScriptFrame> frames) {
	std::lock_guard lock(state_->debugger_mutex);
	state_->script_stack = std::move(frames);
}

} // namespace fake
