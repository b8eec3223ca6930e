// Class registration and the class reference, both from the same tables.
#include "class_binding.h"

#include "sharded_count.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace gde {

namespace {

// One entry of the table: the spec whose address identifies the class, and the engine names made
// from it once. The engine gets this entry's address as class userdata and RegistrationUse hands
// out its name pointers, so the entry must stay at one address; that is why the table holds
// unique_ptrs, which growth of the vector moves without moving the entries.
struct RegisteredClass {
	const ClassSpec *class_spec;
	StringName name;
	StringName parent;
	RegisteredClass(const ClassSpec &s) : class_spec(&s), name(s.name), parent(s.parent) {}
};

// Changed only by the engine's main thread during start-up and teardown, read
// by any thread that makes an object; the lock keeps the two apart. A change
// also sets `changing` and waits out the readers counted in `readers`: those
// read without the lock, which makes an object without a write every thread shares.
std::shared_mutex registered_mutex;
// A reader counts itself first and looks at this flag second, while a change sets the flag first
// and looks at the count second. Whichever order the two threads run in, at least one sees the
// other; swapping the steps on either side would break that.
std::atomic<bool> changing{false};
ShardedCount readers;
std::vector<std::unique_ptr<RegisteredClass>> registered;

// Held while `registered` changes: no reader, counted or locked, is inside.
class Change {
public:
	// The lock comes first, so a reader that sees the flag has something to block on. The wait
	// then ends once the readers already counted have left. A thread must not start a Change while
	// it holds a RegistrationUse, or it waits for itself.
	Change() : lock_(registered_mutex) {
		changing.store(true);
		readers.wait_for_zero();
	}
	Change(const Change &) = delete;
	Change &operator=(const Change &) = delete;
	// The flag falls before lock_ is released, as members are destroyed after this body. A reader
	// that slips in between is harmless, since the table is already in its final state.
	~Change() { changing.store(false); }

private:
	std::unique_lock<std::shared_mutex> lock_;
};

// Compares the spec's address, not its name, so a copy of a spec counts as another class. The
// caller must be inside a Change, hold the shared lock or be counted in `readers`, and the result
// is good only that long.
RegisteredClass *find(const ClassSpec &class_spec) {
	for (auto &entry : registered) {
		if (entry->class_spec == &class_spec) {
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

	// `info` points to names held by this same object, so the holder must outlive each use of
	// `info`, copies of it included. Without a given usage the type's own applies; an explicit 0
	// is kept as 0.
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
		// Each holder has its own allocation, so the pointers copied into param_infos stay good
		// when `params` grows.
		params.push_back(std::make_unique<PropertyInfoHolder>(bind.params[i], row.param_names[i]));
		param_infos.push_back(params.back()->info);
		param_metadata.push_back(bind.params[i].metadata);
	}
	ClassMethodInfo info{};
	info.name = name.ptr();
	// The engine hands this pointer back on each call, so the spec's method rows must stay in
	// place as long as the class is registered.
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

// Enters the class in the table, then tells the engine of the class and its members. A second call
// with the same spec does nothing. The Change ends before the first engine call, so an object made
// during registration doesn't wait on a lock this thread holds itself.
void register_class(const ClassSpec &class_spec) {
	RegisteredClass *added = nullptr;
	{
		const Change change;
		if (find(class_spec) != nullptr) {
			return;
		}
		added = registered.emplace_back(std::make_unique<RegisteredClass>(class_spec)).get();
	}
	// Entries are only erased by unregister_class, on this same thread.
	RegisteredClass &cls = *added;
	ClassCreationInfo5 info{};
	info.is_virtual = 0;
	info.is_abstract = 0;
	info.is_exposed = class_spec.is_exposed ? 1 : 0;
	info.is_runtime = class_spec.is_runtime ? 1 : 0;
	info.create_instance_func = class_spec.create;
	info.free_instance_func = class_spec.free;
	info.get_virtual_func = class_spec.get_virtual;
	info.class_userdata = &cls;
	api.classdb_register_extension_class5(library, cls.name.ptr(), cls.parent.ptr(), &info);
	for (const MethodRow &row : class_spec.methods) {
		register_method(cls, row);
	}
	// Properties follow the methods because their setters and getters are given as names of
	// methods.
	for (const PropertyRow &row : class_spec.properties) {
		PropertyInfoHolder property(row.type, row.name, row.hint, row.hint_string, row.usage);
		const StringName setter(row.setter);
		const StringName getter(row.getter);
		api.classdb_register_extension_class_property(
		        library, cls.name.ptr(), &property.info, setter.ptr(), getter.ptr());
	}
	const StringName no_enum("");
	for (const ConstantRow &row : class_spec.constants) {
		const StringName name(row.name);
		api.classdb_register_extension_class_integer_constant(
		        library, cls.name.ptr(), no_enum.ptr(), name.ptr(), row.value, 0);
	}
}

// Takes the entry out of the table first, so new lookups miss it, then tells the engine. A spec
// that isn't in the table is ignored.
void unregister_class(const ClassSpec &class_spec) {
	std::unique_ptr<RegisteredClass> removed;
	{
		// Waits for objects of the class being made on other threads.
		const Change change;
		for (auto it = registered.begin(); it != registered.end(); ++it) {
			if ((*it)->class_spec == &class_spec) {
				// Moved out rather than destroyed here, as the engine call below still needs the
				// entry's name.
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

// The answer may be out of date as soon as the lock is released; RegistrationUse is what keeps an
// entry in place while it is used.
bool is_registered(const ClassSpec &class_spec) {
	std::shared_lock lock(registered_mutex);
	return find(class_spec) != nullptr;
}

namespace detail {

// Pins the table for this object's lifetime, usually by the count alone. The name pointers belong
// to the table entry and must not be used after this object is gone.
RegistrationUse::RegistrationUse(const ClassSpec &class_spec) : counted_(&readers.enter()) {
	if (changing.load()) {
		// A change is under way or about to wait for us: wait for it under the lock.
		ShardedCount::leave(*counted_);
		// Leaving the count before blocking matters: the change holds the lock while it waits for
		// zero, so a counted reader waiting here would deadlock with it. The null tells the
		// destructor to release the lock instead.
		counted_ = nullptr;
		registered_mutex.lock_shared();
	}
	// For a class that isn't in the table, name_ and parent_ are left as they were initialised.
	if (const RegisteredClass *cls = find(class_spec)) {
		name_ = cls->name.ptr();
		parent_ = cls->parent.ptr();
	}
}

// Must run on the thread that made the object, as a shared lock can only be released by the thread
// that took it.
RegistrationUse::~RegistrationUse() {
	if (counted_ != nullptr) {
		ShardedCount::leave(*counted_);
	} else {
		registered_mutex.unlock_shared();
	}
}

void report_not_registered(const ClassSpec &class_spec) {
	report_error(std::string("sorvic_logger: class ") + class_spec.name + " is not registered", "gde::create_instance");
}

void report_construction_failure(const ClassSpec &class_spec) {
	report_error(std::string("sorvic_logger: an object of class ") + class_spec.name + " could not be created",
	        class_spec.name);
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

// ---- Class reference XML ----

namespace {

constexpr std::string_view BREAK = "[br]";

// Only the first line of `text` is indented; an empty text still leaves a line holding the indent.
void append_text(std::string &xml, std::string_view indent, std::string_view text) {
	xml += indent;
	xml += text;
	xml += '\n';
}

} // namespace

// Builds the XML from the spec alone, so the class needn't be registered. Texts and names go in
// unescaped and must already be valid XML content.
std::string class_reference_xml(const ClassSpec &class_spec) {
	std::string_view text = class_spec.doc == nullptr ? "" : class_spec.doc;
	std::string_view brief = text;
	std::string_view description;
	// The first break ends the brief, and further breaks right after it are dropped:
	// "A[br][br]B[br]C" gives the brief "A" and the description "B[br]C". Without a break the
	// whole text is the brief.
	if (const size_t at = text.find(BREAK); at != std::string_view::npos) {
		brief = text.substr(0, at);
		description = text.substr(at + BREAK.size());
		while (description.starts_with(BREAK)) {
			description.remove_prefix(BREAK.size());
		}
	}
	std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
	xml += std::string("<class name=\"") + class_spec.name + "\" inherits=\"" + class_spec.parent +
	       "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
	       "xsi:noNamespaceSchemaLocation=\"../class.xsd\">\n";
	xml += "\t<brief_description>\n";
	append_text(xml, "\t\t", brief);
	xml += "\t</brief_description>\n\t<description>\n";
	append_text(xml, "\t\t", description);
	xml += "\t</description>\n\t<tutorials>\n\t</tutorials>\n";
	xml += "\t<methods>\n";
	for (const MethodRow &row : class_spec.methods) {
		// A method without a doc is left out of the reference, though register_class still
		// registers it.
		if (row.doc == nullptr) {
			continue;
		}
		const BindInfo &bind = *row.bind;
		xml += std::string("\t\t<method name=\"") + row.name + "\"";
		// Static is tested first, so a method with both flags is listed as static only.
		if (bind.flags & METHOD_FLAG_STATIC) {
			xml += " qualifiers=\"static\"";
		} else if (bind.flags & METHOD_FLAG_CONST) {
			xml += " qualifiers=\"const\"";
		}
		xml += ">\n";
		xml += std::string("\t\t\t<return type=\"") + (bind.has_return ? bind.result.doc_name : "void") + "\" />\n";
		for (uint32_t i = 0; i < bind.param_count; ++i) {
			xml += "\t\t\t<param index=\"" + std::to_string(i) + "\" name=\"" + row.param_names[i] + "\" type=\"" +
			       bind.params[i].doc_name + "\" />\n";
		}
		xml += "\t\t\t<description>\n";
		append_text(xml, "\t\t\t\t", row.doc);
		xml += "\t\t\t</description>\n\t\t</method>\n";
	}
	xml += "\t</methods>\n";
	if (!class_spec.properties.empty()) {
		xml += "\t<members>\n";
		for (const PropertyRow &row : class_spec.properties) {
			xml += std::string("\t\t<member name=\"") + row.name + "\" type=\"" + row.type.doc_name + "\" setter=\"" +
			       row.setter + "\" getter=\"" + row.getter + "\" default=\"\">\n";
			append_text(xml, "\t\t\t", row.doc);
			xml += "\t\t</member>\n";
		}
		xml += "\t</members>\n";
	}
	if (!class_spec.constants.empty()) {
		xml += "\t<constants>\n";
		for (const ConstantRow &row : class_spec.constants) {
			xml += std::string("\t\t<constant name=\"") + row.name + "\" value=\"" + std::to_string(row.value) +
			       "\">\n";
			append_text(xml, "\t\t\t", row.doc);
			xml += "\t\t</constant>\n";
		}
		xml += "\t</constants>\n";
	}
	xml += "</class>\n";
	return xml;
}

} // namespace gde
