// The class registry: registration of the classes from their tables, and the
// lookup that each new object makes.
#include "gdextension/core/class_binding.h"

#include "gdextension/core/sharded_count.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace gde {

namespace {

struct RegisteredClass {
	const ClassDef *class_def;
	StringName name;
	StringName parent;
	RegisteredClass(const ClassDef &s) : class_def(&s), name(s.name), parent(s.parent) {}
};

// Changed only by the engine's main thread during start-up and teardown, read
// by any thread that makes an object; the lock keeps the two apart. A change
// also sets `changing` and waits out the readers counted in `readers`: those
// read without the lock, which makes an object without a write every thread
// shares. The thread that changes it (`changer`) reads it uncounted: no change
// can come while it reads, and most objects are made there.
std::shared_mutex registered_mutex;
std::atomic<bool> changing{false};
ShardedCount readers;
std::atomic<std::thread::id> changer{};
std::vector<std::unique_ptr<RegisteredClass>> registered;

// Held while `registered` changes: no reader, counted or locked, is inside.
class Change {
public:
	Change() : lock_(registered_mutex) {
		changer.store(std::this_thread::get_id(), std::memory_order_relaxed);
		changing.store(true);
		readers.wait_for_zero();
	}
	Change(const Change &) = delete;
	Change &operator=(const Change &) = delete;
	~Change() { changing.store(false); }

private:
	std::unique_lock<std::shared_mutex> lock_;
};

RegisteredClass *find(const ClassDef &class_def) {
	for (auto &entry : registered) {
		if (entry->class_def == &class_def) {
			return entry.get();
		}
	}
	return nullptr;
}

// Property info with the names it points to kept alive for the call.
struct PropertyInfoHolder {
	StringName name;
	StringName class_name;
	String hint_string;
	PropertyInfo info;

	PropertyInfoHolder(const TypeInfo &type, const char *property_name, uint32_t hint = PROPERTY_HINT_NONE,
	        const char *hint_text = "", std::optional<uint32_t> usage = std::nullopt) :
	        name(property_name),
	        class_name(type.class_name), hint_string(hint_text) {
		info = PropertyInfo{
		        type.type, name.ptr(), class_name.ptr(), hint, hint_string.ptr(), usage.value_or(type.usage)};
	}
};

void register_method(const RegisteredClass &cls, const MethodRow &row) {
	const BindInfo &bind = *row.bind;
	StringName name(row.name);
	PropertyInfoHolder result(bind.result, "");
	std::vector<std::unique_ptr<PropertyInfoHolder>> params;
	std::vector<PropertyInfo> param_infos;
	std::vector<ArgumentMetadata> param_metadata;
	for (uint32_t i = 0; i < bind.param_count; ++i) {
		params.push_back(std::make_unique<PropertyInfoHolder>(bind.params[i], row.param_names[i]));
		param_infos.push_back(params.back()->info);
		param_metadata.push_back(bind.params[i].metadata);
	}
	ClassMethodInfo info{};
	info.name = name.ptr();
	info.method_userdata = const_cast<MethodRow *>(&row);
	info.call_func = bind.call;
	info.ptrcall_func = bind.ptrcall;
	info.method_flags = bind.flags;
	info.has_return_value = bind.has_return ? 1 : 0;
	info.return_value_info = bind.has_return ? &result.info : nullptr;
	info.return_value_metadata = bind.result.metadata;
	info.argument_count = bind.param_count;
	info.arguments_info = param_infos.data();
	info.arguments_metadata = param_metadata.data();
	info.default_argument_count = 0;
	info.default_arguments = nullptr;
	api.classdb_register_extension_class_method(library, cls.name.ptr(), &info);
}

} // namespace

void register_class(const ClassDef &class_def) {
	RegisteredClass *added = nullptr;
	{
		const Change change;
		if (find(class_def) != nullptr) {
			return;
		}
		added = registered.emplace_back(std::make_unique<RegisteredClass>(class_def)).get();
	}
	// Entries are only erased by unregister_class, on this same thread.
	RegisteredClass &cls = *added;
	ClassCreationInfo5 info{};
	info.is_virtual = 0;
	info.is_abstract = 0;
	info.is_exposed = class_def.is_exposed ? 1 : 0;
	info.is_runtime = class_def.is_runtime ? 1 : 0;
	info.create_instance_func = class_def.create;
	info.free_instance_func = class_def.free;
	info.get_virtual_func = class_def.get_virtual;
	info.class_userdata = &cls;
	api.classdb_register_extension_class5(library, cls.name.ptr(), cls.parent.ptr(), &info);
	for (const MethodRow &row : class_def.methods) {
		register_method(cls, row);
	}
	for (const PropertyRow &row : class_def.properties) {
		PropertyInfoHolder property(row.type, row.name, row.hint, row.hint_string, row.usage);
		const StringName setter(row.setter);
		const StringName getter(row.getter);
		api.classdb_register_extension_class_property(
		        library, cls.name.ptr(), &property.info, setter.ptr(), getter.ptr());
	}
	const StringName no_enum("");
	for (const ConstantRow &row : class_def.constants) {
		const StringName name(row.name);
		api.classdb_register_extension_class_integer_constant(
		        library, cls.name.ptr(), no_enum.ptr(), name.ptr(), row.value, 0);
	}
}

void unregister_class(const ClassDef &class_def) {
	std::unique_ptr<RegisteredClass> removed;
	{
		// Waits for objects of the class being made on other threads.
		const Change change;
		for (auto it = registered.begin(); it != registered.end(); ++it) {
			if ((*it)->class_def == &class_def) {
				removed = std::move(*it);
				registered.erase(it);
				break;
			}
		}
	}
	if (removed) {
		api.classdb_unregister_extension_class(library, removed->name.ptr());
	}
}

bool is_registered(const ClassDef &class_def) {
	std::shared_lock lock(registered_mutex);
	return find(class_def) != nullptr;
}

namespace detail {

RegistrationUse::RegistrationUse(const ClassDef &class_def) {
	if (changer.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
		how_ = How::changer;
	} else {
		counted_ = &readers.enter();
		if (changing.load()) {
			// A change is under way or about to wait for us: wait for it under the lock.
			ShardedCount::leave(*counted_);
			how_ = How::locked;
			registered_mutex.lock_shared();
		}
	}
	if (const RegisteredClass *cls = find(class_def)) {
		name_ = cls->name.ptr();
		parent_ = cls->parent.ptr();
	}
}

RegistrationUse::~RegistrationUse() {
	if (how_ == How::counted) {
		ShardedCount::leave(*counted_);
	} else if (how_ == How::locked) {
		registered_mutex.unlock_shared();
	}
}

void report_not_registered(const ClassDef &class_def) {
	report_error(std::string("sorvic_logger: class ") + class_def.name + " is not registered", "gde::create_instance");
}

void report_construction_failure(const ClassDef &class_def) {
	report_error(std::string("sorvic_logger: an object of class ") + class_def.name + " could not be created",
	        class_def.name);
}

void report_rejection(const MethodRow &row, const std::string &text) {
	report_error(text, row.name);
}

void report_lock_conflict(const MethodRow &row) {
	report_error(std::string(row.name) +
	                     ": refused, the calling thread already holds this object's lock (a call from inside the "
	                     "logger's own output)",
	        row.name);
}

void report_exception(const MethodRow &row, const char *what) {
	report_error(std::string(row.name) + " failed: " + what, row.name);
}

} // namespace detail

} // namespace gde
