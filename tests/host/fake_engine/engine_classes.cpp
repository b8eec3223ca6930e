// The engine classes the library meets, with the method binds it calls
// (hashes as extension_api.json gives them) and their ptrcall encodings:
// bool one byte, every int 64-bit, String/StringName by pointer to the value,
// Object arguments as a pointer to the Object pointer; returns are assigned into
// the constructed value at r_ret, a Ref return into the Ref slot there.
#include "binds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace fake::detail {
namespace {

// Gives a callable that makes a new T tagged with the class name on each call. The name is copied
// into the closure, so a temporary string may be passed, but the State is held by reference and
// must outlive the callable.
template <typename T>
std::function<Object *()> factory(State &s, const std::string &cls) {
	return [&s, cls] { return make_object<T>(s, cls); };
}

// Seconds since 1970 of a UTC date-time text "YYYY-MM-DDTHH:MM:SS", as the
// engine's clock would count them for the same instant.
int64_t unix_seconds_of(const std::string &text) {
	// tail is there to catch text after the seconds. "2024-1-02T03:04:05Z" has the required 19
	// characters, but the trailing Z fills tail, sscanf returns 7 instead of 6, and the text is
	// rejected.
	int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
	char tail = 0;
	if (text.size() != 19 ||
	        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
	                &tail) != 6 ||
	        month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
		fault("the fake clock holds no date-time of the form YYYY-MM-DDTHH:MM:SS: " + text);
	}
	// Days from 1970-01-01 in the proleptic Gregorian calendar, years starting in March.
	const int64_t y = year - (month <= 2 ? 1 : 0);
	// Division in C++ rounds toward zero, so a negative y is shifted by 399 first to round down.
	// With y = -1 the era is -1 and year_of_era is 399, which keeps year_of_era within 0 to 399.
	const int64_t era = (y >= 0 ? y : y - 399) / 400;
	const int64_t year_of_era = y - era * 400;
	// Counts days from 1 March, which puts a leap day at the very end of the year, where it shifts
	// no other month. March starts at 2 / 5 = 0, April at 155 / 5 = 31, May at 308 / 5 = 61.
	const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
	const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
	// 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
	// 1970-01-01. For 1970-01-01 itself, y is 1969, era 4, day_of_year 306 and day_of_era 135080,
	// so days is 584388 + 135080 - 719468 = 0.
	const int64_t days = era * 146097 + day_of_era - 719468;
	return days * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace

void State::engine_error(const std::string &description, const char *function) {
	Message m;
	m.description = description;
	m.function = function;
	m.file = "fake_engine";
	{
		std::lock_guard lock(output_mutex);
		std::cerr << "ERROR: " << description << "\n   at: " << function << " (engine)\n";
		errors.push_back(m);
	}
	// Runs after output_mutex is released, so code reached from here can take that lock again, as
	// a nested engine_error would.
	log_error_to_loggers(m, "", 0);
}

void State::log_file_call(const std::string &path, const char *call) {
	std::function<void()> action;
	{
		std::lock_guard lock(files_mutex);
		file_calls[path].push_back(call);
		// The action fires once, at the first call whose name matches, whatever the path. Clearing
		// at_file_call under the lock before the action runs keeps a file call made by the action
		// itself from starting it again.
		if (!at_file_call.empty() && at_file_call == call) {
			at_file_call.clear();
			action = std::move(file_call_action);
		}
	}
	if (action) {
		action(); // inside the engine's file code, on the caller's thread
	}
}

// Returns null for an unknown name. The pointer outlives the lock: remove_class moves the
// ClassInfo to the graveyard instead of destroying it.
ClassInfo *State::find_class(const std::string &name) const {
	std::shared_lock lock(classes_mutex);
	auto it = classes.find(name);
	return it != classes.end() ? it->second.get() : nullptr;
}

ClassInfo &State::add_engine_class(const std::string &name, const std::string &parent, std::function<Object *()> make) {
	auto info = std::make_unique<ClassInfo>();
	info->name = name;
	// The parent must be registered already, since an unknown one leaves null here just as an
	// empty name does. find_class takes classes_mutex itself, so the lookup has to come before the
	// exclusive lock below.
	info->parent = parent.empty() ? nullptr : find_class(parent);
	// Inherited down the chain: Resource gets it from RefCounted, Script from Resource, GDScript
	// from Script.
	info->is_ref_counted = name == "RefCounted" || (info->parent != nullptr && info->parent->is_ref_counted);
	info->factory = std::move(make);
	ClassInfo &ref = *info;
	std::unique_lock lock(classes_mutex);
	classes[name] = std::move(info);
	return ref;
}

// The class must be registered before its binds, because info is used without a null check. The
// ClassInfo owns the bind, while the State-wide set binds holds only its raw address.
void State::add_bind(const std::string &cls, const std::string &method, int64_t hash, bool is_static,
        std::function<void(Object *, const void *const *, void *)> call) {
	ClassInfo *info = find_class(cls);
	auto bind = std::make_unique<EngineBind>();
	bind->owner = info;
	bind->name = method;
	bind->hash = hash;
	bind->is_static = is_static;
	bind->call = std::move(call);
	std::unique_lock lock(classes_mutex);
	// Inserted before the move below, which leaves bind empty.
	binds.insert(bind.get());
	info->binds[method] = std::move(bind);
}

// Takes a class out of lookup while keeping its ClassInfo alive. An unknown name is ignored.
void State::remove_class(const std::string &name) {
	std::unique_lock lock(classes_mutex);
	auto it = classes.find(name);
	if (it == classes.end()) {
		return;
	}
	ClassInfo *info = it->second.get();
	info->registered = false;
	if (info->is_extension) {
		unregistered.push_back(name);
	}
	if (info->parent != nullptr) {
		--info->parent->children;
	}
	// The binds live on inside the retired ClassInfo, so their addresses must leave the set of
	// live binds here.
	for (auto &[method, bind] : info->binds) {
		binds.erase(bind.get());
	}
	graveyard.push_back(std::move(it->second));
	classes.erase(it);
}

void State::register_core_classes() {
	// Parents come before children throughout, because add_engine_class resolves the parent at
	// once.
	add_engine_class("Object", "", factory<Object>(*this, "Object"));
	add_engine_class("RefCounted", "Object", factory<RefCounted>(*this, "RefCounted"));
	add_engine_class("Resource", "RefCounted", factory<Resource>(*this, "Resource"));
	add_engine_class("Script", "Resource", nullptr); // abstract
	add_engine_class("GDScript", "Script", factory<Script>(*this, "GDScript"));
	// Engine and Time get no factory; their single objects are made directly at the end of this
	// method.
	add_engine_class("Engine", "Object", nullptr);
	add_engine_class("Time", "Object", nullptr);

	add_bind("Object", "get_class", 201670096, false, [](Object *self, const void *const *, void *r_ret) {
		ret_string(r_ret, self->cls()->name, "Object.get_class");
	});
	add_bind("Object", "get_script", 1214101251, false, [](Object *self, const void *const *, void *r_ret) {
		need_ret(r_ret, "Object.get_script");
		check_var(r_ret, "the return slot of Object.get_script");
		var_assign(static_cast<Var *>(r_ret), &self->script);
	});
	add_bind("RefCounted", "init_ref", 2240911060, false, [](Object *self, const void *const *, void *r_ret) {
		ret_bool(r_ret, static_cast<RefCounted *>(self)->init_ref(), "RefCounted.init_ref");
	});
	add_bind("RefCounted", "reference", 2240911060, false, [](Object *self, const void *const *, void *r_ret) {
		ret_bool(r_ret, static_cast<RefCounted *>(self)->reference(), "RefCounted.reference");
	});
	// Only counts down: deleting is the caller's job (object_destroy) when this returns true.
	add_bind("RefCounted", "unreference", 2240911060, false, [](Object *self, const void *const *, void *r_ret) {
		ret_bool(r_ret, static_cast<RefCounted *>(self)->unreference(), "RefCounted.unreference");
	});
	add_bind(
	        "RefCounted", "get_reference_count", 3905245786, false, [](Object *self, const void *const *, void *r_ret) {
		        ret_int(r_ret, static_cast<RefCounted *>(self)->refcount.load(), "RefCounted.get_reference_count");
	        });
	add_bind("Resource", "get_path", 201670096, false, [](Object *self, const void *const *, void *r_ret) {
		ret_string(r_ret, static_cast<Resource *>(self)->path, "Resource.get_path");
	});
	add_bind("Script", "get_global_name", 2002593661, false, [](Object *self, const void *const *, void *r_ret) {
		ret_name(r_ret, static_cast<Script *>(self)->global_name, "Script.get_global_name");
	});

	add_bind("Engine", "register_singleton", 965313290, false, [this](Object *, const void *const *args, void *) {
		const std::string name = name_utf8(arg_ptr(args, 0, "Engine.register_singleton"));
		Object *object = *static_cast<Object *const *>(arg_ptr(args, 1, "Engine.register_singleton"));
		// A null object skips the check and is still stored under its name, so has_singleton then
		// reports that name as taken.
		if (object != nullptr) {
			check_object(object, "Engine.register_singleton");
		}
		// has_singleton locks singletons_mutex and releases it before returning, so the lock for
		// the insertion is taken only afterwards, and the error is reported without it.
		if (has_singleton(name)) {
			engine_error("Singleton already registered: '" + name + "'.", "Engine::register_singleton");
			return;
		}
		std::lock_guard lock(singletons_mutex);
		singletons.emplace_back(name, object);
	});
	add_bind("Engine", "unregister_singleton", 3304788590, false, [this](Object *, const void *const *args, void *) {
		const std::string name = name_utf8(arg_ptr(args, 0, "Engine.unregister_singleton"));
		if (!has_singleton(name)) {
			engine_error("Attempt to remove unregistered singleton: '" + name + "'.", "Engine::unregister_singleton");
			return;
		}
		// Reached only for a name that is present. A core name whose entry is already gone gets
		// the unregistered message above instead.
		if (is_core_singleton(name)) {
			engine_error(
			        "Attempt to remove non-user created singleton: '" + name + "'.", "Engine::unregister_singleton");
			return;
		}
		std::lock_guard lock(singletons_mutex);
		std::erase_if(singletons, [&](const auto &e) { return e.first == name; });
	});

	add_bind("Engine", "is_editor_hint", 36873697, false, [this](Object *, const void *const *, void *r_ret) {
		ret_bool(r_ret, options.editor_hint, "Engine.is_editor_hint");
	});

	add_bind("Time", "get_ticks_msec", 3905245786, false, [this](Object *, const void *const *, void *r_ret) {
		// Reading only counts the read; it doesn't advance ticks.
		++ticks_reads;
		ret_int(r_ret, static_cast<int64_t>(ticks.load()), "Time.get_ticks_msec");
	});
	add_bind("Time", "get_datetime_string_from_system", 1136425492, false,
	        [this](Object *, const void *const *args, void *r_ret) {
		        ++datetime_reads;
		        const bool utc = arg_bool(args, 0);
		        const bool use_space = arg_bool(args, 1);
		        std::string text;
		        {
			        // The two clock texts are guarded by output_mutex, the lock engine_error uses
			        // for its error list. The chosen text is copied so that formatting happens
			        // outside it.
			        std::lock_guard lock(output_mutex);
			        text = utc ? datetime_utc : datetime_local;
		        }
		        // Turns 2024-01-02T03:04:05 into 2024-01-02 03:04:05.
		        if (use_space) {
			        std::replace(text.begin(), text.end(), 'T', ' ');
		        }
		        ret_string(r_ret, text, "Time.get_datetime_string_from_system");
	        });

	// The clock behind the date-time text: the same instant, as seconds since
	// 1970, with a fraction as the engine's has one. A read of either form is a
	// read of the system date and time.
	add_bind(
	        "Time", "get_unix_time_from_system", 1740695150, false, [this](Object *, const void *const *, void *r_ret) {
		        ++datetime_reads;
		        std::string text;
		        {
			        std::lock_guard lock(output_mutex);
			        text = datetime_utc;
		        }
		        // The double is written straight into the slot, so the slot is checked first. A
		        // clock text of 1970-01-01T00:00:05 gives 5.25.
		        need_ret(r_ret, "Time.get_unix_time_from_system");
		        *static_cast<double *>(r_ret) = double(unix_seconds_of(text)) + 0.25;
	        });

	register_file_classes();

	register_logger_classes();
	register_debugger_classes();

	// Made once the classes above exist. The singleton list isn't filled here;
	// register_core_singletons does that from these pointers.
	engine_object = make_object<Object>(*this, "Engine");
	engine_object->engine_owned = true;
	time_object = make_object<Object>(*this, "Time");
	time_object->engine_owned = true;
	register_project_settings();
}

void State::register_scene_classes() {
	// Node stands for the whole scene set, so a repeated call does nothing, while a call after
	// unregister_scene_classes registers everything again.
	if (find_class("Node") != nullptr) {
		return;
	}
	add_engine_class("Node", "Object", factory<Node>(*this, "Node"));
	add_engine_class("CanvasItem", "Node", nullptr);
	// Node2D objects use the same C++ type as Node, which is what lets the get_name bind cast
	// either one to Node.
	add_engine_class("Node2D", "CanvasItem", factory<Node>(*this, "Node2D"));
	add_bind("Node", "get_name", 2002593661, false, [](Object *self, const void *const *, void *r_ret) {
		ret_name(r_ret, static_cast<Node *>(self)->name, "Node.get_name");
	});
}

void State::unregister_scene_classes() {
	// Children go before parents, the reverse of registration.
	remove_class("Node2D");
	remove_class("CanvasItem");
	remove_class("Node");
}

// Must follow register_core_classes, since the object pointers are copied as they are at this
// moment.
void State::register_core_singletons() {
	std::lock_guard lock(singletons_mutex);
	for (const auto &[name, object] : singletons) {
		// An Engine entry means the core set is already listed. The loop searches directly because
		// has_singleton would lock singletons_mutex a second time.
		if (name == "Engine") {
			return;
		}
	}
	singletons.emplace_back("Engine", engine_object);
	singletons.emplace_back("Time", time_object);
	singletons.emplace_back("OS", os_object);
	singletons.emplace_back("ProjectSettings", project_settings.object);
	singletons.emplace_back("EngineDebugger", debugger_object);
}

void State::unregister_core_singletons() {
	std::lock_guard lock(singletons_mutex);
	// Singletons added through Engine.register_singleton stay in the list.
	std::erase_if(singletons, [](const auto &e) { return is_core_singleton(e.first); });
}

bool State::is_core_singleton(const std::string &name) {
	// Keep these names in step with register_core_singletons: a name missing here would survive
	// unregister_core_singletons and could be removed through Engine.unregister_singleton.
	return name == "Engine" || name == "Time" || name == "OS" || name == "ProjectSettings" || name == "EngineDebugger";
}

bool State::has_singleton(const std::string &name) const {
	std::lock_guard lock(singletons_mutex);
	for (const auto &e : singletons) {
		if (e.first == name) {
			return true;
		}
	}
	return false;
}

std::string State::to_os_path(const std::string &virtual_path) const {
	for (const char *scheme : {"user://", "res://"}) {
		const std::string prefix = scheme;
		if (virtual_path.rfind(prefix, 0) == 0) {
			const std::string folder = prefix == "user://" ? "user" : "res";
			return (root / folder / virtual_path.substr(prefix.size())).string();
		}
	}
	// Absolute paths only inside the fake's own folder: a test must never write elsewhere.
	// Compared with '/' separators, which the engine uses on Windows too.
	if (std::filesystem::path(virtual_path).generic_string().rfind(root.generic_string() + "/", 0) == 0) {
		// The slash added to root in the test keeps out siblings: with root /tmp/fake, /tmp/fake/a
		// passes and /tmp/fake2/a doesn't.
		return virtual_path;
	}
	// Empty means no path is allowed, so callers must test for it before touching the disk. The
	// root folder named without a trailing slash ends here too.
	return {};
}

} // namespace fake::detail
