// The test-facing fake engine: loading, levels, calls into the library, inspection.
#include "platform.h"
#include "state.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace fake {

namespace detail {
gde::InterfaceFunctionPtr lookup_interface_function(const char *name);
}

using namespace detail;

// ---- Value

Value::Value() : var_(std::make_unique<Var>()) {
	var_nil(var_.get());
}
Value::Value(bool value) : Value() {
	var_from_bool(var_.get(), value);
}
// Without this overload a plain int literal would be ambiguous between bool, int64_t and double.
Value::Value(int value) : Value(static_cast<int64_t>(value)) {}
Value::Value(int64_t value) : Value() {
	var_from_int(var_.get(), value);
}
Value::Value(double value) : Value() {
	var_from_float(var_.get(), value);
}
// Without this overload a string literal would pick the bool constructor, as pointer to bool is a
// built-in conversion and std::string is not. The pointer must not be null.
Value::Value(const char *utf8) : Value(std::string(utf8)) {}
Value::Value(const std::string &utf8) : Value() {
	var_from_string(var_.get(), utf8);
}
Value::Value(const Value &other) : var_(std::make_unique<Var>()) {
	var_copy(var_.get(), other.raw());
}
// Leaves the source without a Var: raw() then faults on it and the destructor skips it. It can
// still be assigned to.
Value::Value(Value &&other) noexcept : var_(std::move(other.var_)) {}
// The parameter is already a copy or a moved value, so a swap is enough; the old Var is destroyed
// with the parameter. Assigning a Value to itself works the same way.
Value &Value::operator=(Value other) noexcept {
	std::swap(var_, other.var_);
	return *this;
}
Value::~Value() {
	if (var_) {
		var_destroy(var_.get());
	}
}

Value Value::name(const std::string &utf8) {
	Value v;
	var_from_name(v.raw(), utf8);
	return v;
}
Value Value::node_path(const std::string &text) {
	Value v;
	var_from_node_path(v.raw(), text);
	return v;
}
Value Value::vector2(float x, float y) {
	Value v;
	var_from_vector2(v.raw(), x, y);
	return v;
}
Value Value::dict(std::initializer_list<std::pair<Value, Value>> items) {
	Value v;
	// The nil Var owns nothing, so its type can be changed in place before dict_new constructs the
	// data.
	v.raw()->type = gde::TYPE_DICTIONARY;
	dict_new(v.raw()->data);
	for (const auto &[key, value] : items) {
		dict_set(v.raw()->data, *key.raw(), *value.raw());
	}
	return v;
}
Value Value::array(std::initializer_list<Value> items) {
	Value v;
	v.raw()->type = gde::TYPE_ARRAY;
	array_new(v.raw()->data);
	for (const Value &item : items) {
		Var copy;
		var_copy(&copy, item.raw());
		// The item takes over what copy holds, so copy is not destroyed here.
		array_data(v.raw()->data).items.push_back(copy);
	}
	return v;
}
std::string Value::as_bytes() const {
	if (type() != gde::TYPE_PACKED_BYTE_ARRAY) {
		fault("Value::as_bytes of a value that is no PackedByteArray");
	}
	return std::string(packed_bytes_view(raw()->data));
}
// Copies each item into a Value of its own, so the result stays usable after this Array is gone.
std::vector<Value> Value::as_array() const {
	if (type() != gde::TYPE_ARRAY) {
		fault("Value::as_array of a value that is no Array");
	}
	std::vector<Value> items;
	for (const Var &item : array_data(raw()->data).items) {
		Value copy;
		var_copy(copy.raw(), &item);
		items.push_back(std::move(copy));
	}
	return items;
}

Value Value::object(Object *object) {
	Value v;
	var_from_object(v.raw(), object);
	return v;
}
// Takes over a reference that the caller already holds: id and pointer are written directly,
// without the var_from_object call that Value::object makes. Slot::take uses it for a returned
// Ref, whose reference would otherwise be counted twice.
Value Value::adopt(Object *object) {
	Value v;
	v.raw()->type = gde::TYPE_OBJECT;
	if (object != nullptr) {
		check_object(object, "Value::adopt");
		set_var_id(v.raw(), object->id);
		set_var_obj_ptr(v.raw(), object);
	}
	return v;
}

Var *Value::raw() {
	if (!var_) {
		fault("use of a moved-from Value");
	}
	return var_.get();
}
const Var *Value::raw() const {
	if (!var_) {
		fault("use of a moved-from Value");
	}
	return var_.get();
}
gde::VariantType Value::type() const {
	return static_cast<gde::VariantType>(raw()->type);
}
int64_t Value::as_int() const {
	return var_to_int(raw());
}
double Value::as_float() const {
	return var_to_float(raw());
}
bool Value::as_bool() const {
	return var_to_bool(raw());
}
// Gives a marked text for other types instead of a fault, so a failed comparison in a test shows
// the value: the integer 5 becomes "<not a string: 5>".
std::string Value::as_string() const {
	if (type() != gde::TYPE_STRING && type() != gde::TYPE_STRING_NAME) {
		return "<not a string: " + text() + ">";
	}
	return text();
}
Object *Value::as_object() const {
	return var_object(raw());
}
std::string Value::text() const {
	return encode_utf8(var_stringify(raw()));
}

// The pointer leads into this record's methods, so it is valid only as long as the record is alive
// and unchanged. Null means no such method.
const MethodRecord *ClassRecord::method(const std::string &method_name) const {
	for (const MethodRecord &m : methods) {
		if (m.name == method_name) {
			return &m;
		}
	}
	return nullptr;
}

// ---- Engine

namespace {

gde::InterfaceFunctionPtr proc_address(const char *name) {
	return lookup_interface_function(name);
}

// Copies by value what a test may look at later. Function pointers are reduced to flags, so the
// record remains usable after the library is unloaded. Callers hold classes_mutex during the copy.
ClassRecord to_record(const ClassInfo &c) {
	ClassRecord r;
	r.name = c.name;
	// A class without a parent gets the empty string.
	r.parent = c.parent != nullptr ? c.parent->name : "";
	r.is_virtual = c.is_virtual;
	r.is_abstract = c.is_abstract;
	r.is_exposed = c.is_exposed;
	r.is_runtime = c.is_runtime;
	r.has_create = c.create_instance != nullptr;
	r.has_free = c.free_instance != nullptr;
	r.registered = c.registered;
	for (const ExtMethod &m : c.methods) {
		MethodRecord mr = m;
		mr.has_call = m.call != nullptr;
		mr.has_ptrcall = m.ptrcall != nullptr;
		r.methods.push_back(std::move(mr));
	}
	r.constants = c.constants;
	r.properties = c.properties;
	return r;
}

// Matches no case in Slot::take or Slot::destroy, so a consumed slot is not released twice.
// TYPE_NIL could not serve, because here it stands for a live Variant.
constexpr int32_t spent = -1;

// A typed ptrcall slot for one argument or the return value.
struct Slot {
	// Big enough for a whole Variant, the largest thing fill puts here, and aligned for the 64-bit
	// numbers and pointers.
	alignas(8) unsigned char bytes[sizeof(Var)]{};
	int32_t type = gde::TYPE_NIL;

	// Constructs the slot's content, converting the value to the declared type. A null value gives
	// the type's empty default, which is how do_ptrcall prepares the return slot. Old content is
	// not released, so fill a slot only once before take or destroy.
	void fill(int32_t t, const Value *value) {
		type = t;
		switch (t) {
			case gde::TYPE_BOOL:
				bytes[0] = value != nullptr && value->as_bool() ? 1 : 0;
				break;
			case gde::TYPE_INT: {
				const int64_t i = value != nullptr ? value->as_int() : 0;
				std::memcpy(bytes, &i, sizeof i);
			} break;
			case gde::TYPE_FLOAT: {
				const double d = value != nullptr ? value->as_float() : 0.0;
				std::memcpy(bytes, &d, sizeof d);
			} break;
			case gde::TYPE_STRING:
				// Any value is turned into its text, so the integer 7 passed to a String parameter
				// arrives as "7".
				string_new(bytes, value != nullptr ? value->text() : std::string());
				break;
			case gde::TYPE_STRING_NAME:
				name_new(bytes, value != nullptr ? value->text() : std::string());
				break;
			case gde::TYPE_OBJECT: {
				// Only the bare pointer goes in, with no reference taken; the caller's Value has
				// to keep the object alive during the call. That is why destroy has nothing to do
				// for objects.
				Object *o = value != nullptr ? value->as_object() : nullptr;
				std::memcpy(bytes, &o, sizeof o);
			} break;
			case gde::TYPE_DICTIONARY:
				// A value of another type becomes an empty Dictionary instead of a fault; Array
				// below does the same.
				if (value != nullptr && value->type() == gde::TYPE_DICTIONARY) {
					dict_copy(bytes, value->raw()->data);
				} else {
					dict_new(bytes);
				}
				break;
			case gde::TYPE_ARRAY:
				if (value != nullptr && value->type() == gde::TYPE_ARRAY) {
					array_copy(bytes, value->raw()->data);
				} else {
					array_new(bytes);
				}
				break;
			// A declared type of NIL means a Variant parameter or return, so the slot holds a
			// complete Var.
			case gde::TYPE_NIL:
				if (value != nullptr) {
					var_copy(reinterpret_cast<Var *>(bytes), value->raw());
				} else {
					var_nil(reinterpret_cast<Var *>(bytes));
				}
				break;
			default:
				fault("the fake engine cannot ptrcall with type " + std::to_string(t));
		}
	}

	// The value the slot holds, consuming it. A Ref slot's reference moves into the Value.
	Value take() {
		Value v;
		switch (type) {
			case gde::TYPE_BOOL:
				v = Value(bytes[0] != 0);
				break;
			case gde::TYPE_INT: {
				int64_t i;
				std::memcpy(&i, bytes, sizeof i);
				v = Value(i);
			} break;
			case gde::TYPE_FLOAT: {
				double d;
				std::memcpy(&d, bytes, sizeof d);
				v = Value(d);
			} break;
			case gde::TYPE_STRING:
				v = Value(string_utf8(bytes));
				string_destroy(bytes);
				break;
			case gde::TYPE_STRING_NAME:
				v = Value::name(name_utf8(bytes));
				name_destroy(bytes);
				break;
			case gde::TYPE_OBJECT: {
				Object *o;
				std::memcpy(&o, bytes, sizeof o);
				// Checked before is_ref_counted reads from it, so a bad pointer is reported as the
				// method's return.
				if (o != nullptr) {
					check_object(o, "a ptrcall's Object return");
				}
				// A returned Ref has already counted its reference for the slot, and adopt takes
				// that one over. Other objects carry no count.
				v = o != nullptr && o->is_ref_counted() ? Value::adopt(o) : Value::object(o);
			} break;
			case gde::TYPE_DICTIONARY:
			case gde::TYPE_ARRAY:
			case gde::TYPE_NIL: {
				// The content is moved bit by bit, not copied: v becomes the owner, and marking
				// the slot spent keeps destroy from releasing it again.
				Var tmp{};
				if (type == gde::TYPE_NIL) {
					check_var(bytes, "a ptrcall's Variant return");
					tmp = *reinterpret_cast<Var *>(bytes);
				} else {
					tmp.type = type;
					// A Dictionary or Array slot is a single pointer, so only that much is copied.
					std::memcpy(tmp.data, bytes, sizeof(void *));
				}
				var_destroy(v.raw());
				*v.raw() = tmp;
			} break;
			default:
				break;
		}
		type = spent;
		return v;
	}

	// Releases what fill constructed in an argument slot. Bool, int, float and object slots own
	// nothing and fall to the default case.
	void destroy() {
		switch (type) {
			case gde::TYPE_STRING:
				string_destroy(bytes);
				break;
			case gde::TYPE_STRING_NAME:
				name_destroy(bytes);
				break;
			case gde::TYPE_DICTIONARY:
				dict_destroy(bytes);
				break;
			case gde::TYPE_ARRAY:
				array_destroy(bytes);
				break;
			case gde::TYPE_NIL:
				var_destroy(reinterpret_cast<Var *>(bytes));
				break;
			default:
				break;
		}
		type = spent;
	}
};

} // namespace

// Sets up the state, folders and core classes, but loads no library. current is the process-wide
// engine pointer, hence only one engine at a time.
Engine::Engine(Options options) : state_(std::make_unique<State>()) {
	if (current != nullptr) {
		fault("only one fake engine may exist at a time");
	}
	current = this;
	State &s = *state_;
	s.options = std::move(options);
	const Version &v = s.options.version;
	// Version 4.5.1, for example, gives "Godot Engine v4.5.1.stable.custom_build".
	s.version_string = "Godot Engine v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
	                   std::to_string(v.patch) + ".stable.custom_build";
	// A shared root is used as given and survives this engine, so a later one can find the same
	// files. A temporary one is removed by the destructor.
	s.root = s.options.shared_root.empty() ? platform::make_temp_dir("sorvic-fake-engine-") : s.options.shared_root;
	if (s.root.empty()) {
		fault("cannot create the fake engine's temporary folder");
	}
	std::filesystem::create_directories(s.root / "user");
	std::filesystem::create_directories(s.root / "res");
	s.register_core_classes();
}

// The order matters: levels go down while the library is still loaded, then it is closed, and only
// then are the remaining engine objects deleted.
Engine::~Engine() {
	State &s = *state_;
	if (s.handle != nullptr) {
		if (s.level >= 0) {
			stop();
		}
		unload();
	}
	// Objects of engine classes only; the library's objects can't be freed once it is gone.
	std::vector<Object *> rest;
	{
		// The objects are collected first and deleted after the lock is released, so the set is
		// not walked while deletions change it.
		std::lock_guard lock(s.objects_mutex);
		for (const Object *o : s.objects) {
			if (o->extension == nullptr) {
				rest.push_back(const_cast<Object *>(o));
			}
		}
	}
	for (Object *o : rest) {
		// Deleting one object can take others from the list with it, so each is checked again just
		// before its turn.
		if (is_live_object(o)) {
			delete o;
		}
	}
	if (s.options.shared_root.empty()) {
		std::error_code ec;
		// The error_code overload reports trouble without throwing, which a destructor must not
		// do; a folder that can't be removed is left behind.
		std::filesystem::remove_all(s.root, ec);
	}
	current = nullptr;
}

detail::State &Engine::state() {
	return *state_;
}

gde::InterfaceFunctionPtr Engine::get_proc_address(const char *name) {
	return lookup_interface_function(name);
}

// Opens the library and runs its entry function, but initializes no level; start does that. A
// failed open, a missing symbol or a refusing entry function logs an engine error and gives false,
// with the handle null again, so another load may follow.
bool Engine::load(const std::string &library_path) {
	State &s = *state_;
	if (s.handle != nullptr) {
		fault("library loaded twice");
	}
	std::string why;
	s.handle = platform::open_library(library_path, why);
	if (s.handle == nullptr) {
		s.engine_error("Can't open GDExtension dynamic library: " + why, "GDExtension::open_library");
		return false;
	}
	auto entry = reinterpret_cast<gde::InitializationFunction>(platform::find_symbol(s.handle, "logger_library_init"));
	if (entry == nullptr) {
		s.engine_error("GDExtension entry point 'logger_library_init' not found in library " + library_path,
		        "GDExtensionLibraryLoader::initialize");
		unload();
		return false;
	}
	// Zeroed so that callbacks the library doesn't set stay null and are caught below.
	std::memset(&s.init, 0, sizeof s.init);
	s.init.minimum_initialization_level = static_cast<gde::InitializationLevel>(-1);
	// The address of library_token is the library's identity; callable_custom_create2 accepts no
	// other token.
	s.entry_ok = entry(&proc_address, &s.library_token, &s.init) != 0;
	if (!s.entry_ok) {
		s.engine_error("GDExtension initialization function 'logger_library_init' returned an error.",
		        "GDExtensionLibraryLoader::initialize");
		// No level has been initialized yet, so closing without a deinitialize callback is right
		// here.
		unload();
		return false;
	}
	if (s.init.initialize == nullptr || s.init.deinitialize == nullptr) {
		fault("the entry function returned true without initialize/deinitialize callbacks");
	}
	s.level = -1;
	return true;
}

// Levels only go up. At SCENE, a request for SERVERS or for SCENE again logs an error and does
// nothing. Going straight from -1 to SCENE is allowed, and start uses that for a late startup.
void Engine::initialize_level(gde::InitializationLevel level) {
	State &s = *state_;
	if (s.handle == nullptr) {
		fault("initialize_level without a loaded library");
	}
	if (static_cast<int>(level) <= s.level) {
		s.engine_error("Level '" + std::to_string(level) + "' must be higher than the current level '" +
		                       std::to_string(s.level) + "'",
		        "GDExtension::initialize_library");
		return;
	}
	// The engine's own steps before this level's extension call (main/main.cpp).
	if (level >= gde::INITIALIZATION_SERVERS) {
		// The comparison is >= so that a start directly at SCENE gets the singletons too. In a
		// normal start this therefore repeats at SERVERS, SCENE and EDITOR, after the call that
		// follows CORE.
		s.register_core_singletons();
	}
	if (level >= gde::INITIALIZATION_SCENE) {
		s.register_scene_classes();
	}
	// Set before the callback, so current_level already gives the new level while the library
	// initializes.
	s.level = level;
	s.init.initialize(s.init.userdata, level);
	if (level == gde::INITIALIZATION_EDITOR) {
		s.editor_ran = true;
	}
	// Done after the callback, so in a normal first start the library's CORE step runs before the
	// engine has registered its singletons.
	if (level == gde::INITIALIZATION_CORE) {
		s.register_core_singletons();
	}
}

// Accepts the current level or a lower one. A lower one skips the callbacks of the levels above
// it, so call it from the top down, as stop does.
void Engine::deinitialize_level(gde::InitializationLevel level) {
	State &s = *state_;
	if (static_cast<int>(level) > s.level) {
		s.engine_error(
		        "Condition \"p_level > int32_t(level_initialized)\" is true.", "GDExtension::deinitialize_library");
		return;
	}
	// Lowered before the callback: during the SCENE callback current_level gives SERVERS.
	s.level = static_cast<int>(level) - 1;
	s.init.deinitialize(s.init.userdata, level);
	// After the callback, so the library can still use scene classes while it cleans up.
	if (level == gde::INITIALIZATION_SCENE) {
		s.unregister_scene_classes();
	}
}

// Any startup other than normal skips CORE and SERVERS, so SCENE is the first level the library
// sees.
void Engine::start() {
	State &s = *state_;
	if (s.options.startup == Startup::normal) {
		initialize_level(gde::INITIALIZATION_CORE);
		initialize_level(gde::INITIALIZATION_SERVERS);
	}
	initialize_level(gde::INITIALIZATION_SCENE);
	if (s.options.editor) {
		initialize_level(gde::INITIALIZATION_EDITOR);
	}
}

// Flushing first lets the queued calls run while the library's levels are still up. The loop then
// goes down through CORE; from EDITOR that is 3, 2, 1, 0, and after a late start it still visits
// SERVERS and CORE.
void Engine::stop() {
	State &s = *state_;
	// As Main::cleanup: the message queue runs once more before the levels go.
	flush_message_queue();
	for (int level = s.level; level >= gde::INITIALIZATION_CORE; --level) {
		deinitialize_level(static_cast<gde::InitializationLevel>(level));
	}
}

// Closes the library without calling deinitialize, so after start a test must call stop first.
// With no library loaded it still clears the messages and the core singletons.
void Engine::unload() {
	State &s = *state_;
	{
		// The debugger's queue goes with the engine's debugger, sent or not.
		std::lock_guard lock(s.debugger_mutex);
		s.debugger_messages.clear();
	}
	if (s.handle != nullptr) {
		platform::close_library(s.handle);
		// Null lets load run again and makes a second unload skip the close.
		s.handle = nullptr;
	}
	s.unregister_core_singletons();
}

// False means the load failed and no level ran.
bool Engine::boot(const std::string &library_path) {
	if (!load(library_path)) {
		return false;
	}
	start();
	return true;
}

int Engine::current_level() const {
	return state_->level;
}
bool Engine::loaded() const {
	return state_->handle != nullptr;
}
const gde::Initialization &Engine::initialization() const {
	return state_->init;
}
std::vector<std::string> Engine::requested_functions() const {
	return state_->requested;
}

namespace {

struct Target {
	Object *self = nullptr;
	const ExtMethod *method = nullptr;
	// Stays null for static methods, which take no instance.
	void *instance = nullptr;
};

// Finds the method through the object's class, or through the class name when self is null, and
// faults if anything is missing. An instance method needs an object with an extension instance; a
// static one works either way.
Target resolve(State &s, Object *self, const std::string *cls, const std::string &method) {
	Target t;
	ClassInfo *info = nullptr;
	if (self != nullptr) {
		info = check_object(self, "a test call")->cls();
	} else if (cls != nullptr) {
		info = s.find_class(*cls);
	}
	if (info == nullptr) {
		fault("call of " + method + ": no such class or object");
	}
	t.method = info->find_method(method);
	if (t.method == nullptr) {
		fault("class " + info->name + " has no registered method " + method);
	}
	if ((t.method->flags & gde::METHOD_FLAG_STATIC) == 0) {
		if (self == nullptr || self->extension_instance == nullptr) {
			fault("instance method " + info->name + "." + method + " called without an extension instance");
		}
		t.instance = self->extension_instance;
	}
	t.self = self;
	return t;
}

// The Variant call path: the library gets pointers to whole Variants and does its own checks of
// count and type, so wrong arguments are passed on and show up in the error of the result.
CallResult do_call(const Target &t, const std::vector<Value> &args) {
	if (t.method->call == nullptr) {
		fault("method " + t.method->name + " has no call function");
	}
	std::vector<gde::ConstVariantPtr> argv;
	for (const Value &a : args) {
		// Points into the caller's Values, so args must stay unchanged until the call returns.
		argv.push_back(a.raw());
	}
	CallResult result;
	// The error record starts unset: the library must fill it.
	result.error = {static_cast<gde::CallErrorType>(-1), -1, -1};
	Var *ret = result.value.raw();
	t.method->call(t.method->userdata, t.instance, argv.data(), static_cast<gde::Int>(argv.size()), ret, &result.error);
	check_var(ret, "the return Variant of a call");
	return result;
}

// Passes pointers to the data inside the argument Variants, as a validated call does, where
// do_ptrcall builds separate slots. Nothing is converted: an int for a float parameter is a fault.
Value do_validated_call(const Target &t, const std::vector<Value> &args) {
	const ExtMethod &m = *t.method;
	if (m.ptrcall == nullptr) {
		fault("method " + m.name + " has no ptrcall function");
	}
	if (args.size() != m.args.size()) {
		fault("validated call of " + m.name + " with a wrong argument count (the engine checks this first)");
	}
	std::vector<Value> owned = args;
	std::vector<const void *> argv;
	for (size_t i = 0; i < owned.size(); ++i) {
		const int32_t declared = m.args[i].type;
		// GDScript compiles a validated call only when every argument's type is exact,
		// never for a Variant parameter (gdscript_compiler.cpp, _is_exact_type).
		if (declared == gde::TYPE_NIL) {
			fault("validated call of " + m.name + ": the engine never makes one to a method with a Variant parameter");
		}
		if (owned[i].type() != declared) {
			fault("validated call of " + m.name + ": argument " + std::to_string(i) + " is not of the declared type");
		}
		argv.push_back(var_opaque(owned[i].raw()));
	}
	Value ret;
	// The nil Var is destroyed before var_initialize builds an empty value of the return type,
	// because a validated call writes into an initialized Variant.
	var_destroy(ret.raw());
	var_initialize(ret.raw(), m.has_return ? m.return_info.type : gde::TYPE_NIL);
	// For a Variant return the method gets the whole Var; for a typed one it gets only the data
	// inside.
	void *ret_opaque = ret.raw()->type == gde::TYPE_NIL ? static_cast<void *>(ret.raw()) : var_opaque(ret.raw());
	m.ptrcall(m.userdata, t.instance, argv.data(), ret_opaque);
	if (ret.raw()->type == gde::TYPE_OBJECT) {
		// The method wrote just the object pointer, so the id stored beside it in the Variant has
		// to be brought up to date.
		var_update_object_id(ret.raw());
	}
	check_var(ret.raw(), "the return Variant of a validated call");
	return ret;
}

// Unlike the validated path, this converts arguments to the declared types and also allows Variant
// parameters.
Value do_ptrcall(const Target &t, const std::vector<Value> &args) {
	const ExtMethod &m = *t.method;
	if (m.ptrcall == nullptr) {
		fault("method " + m.name + " has no ptrcall function");
	}
	if (args.size() != m.args.size()) {
		fault("ptrcall of " + m.name + " with a wrong argument count");
	}
	// Sized up front: argv keeps pointers into the slots, and a growing vector would move them.
	std::vector<Slot> slots(args.size());
	std::vector<const void *> argv;
	for (size_t i = 0; i < args.size(); ++i) {
		slots[i].fill(m.args[i].type, &args[i]);
		argv.push_back(slots[i].bytes);
	}
	Slot ret;
	// Stays null for a method without a return value.
	void *r_ret = nullptr;
	if (m.has_return) {
		ret.fill(m.return_info.type, nullptr);
		r_ret = ret.bytes;
	}
	m.ptrcall(m.userdata, t.instance, argv.data(), r_ret);
	// Argument slots belong to the caller and are released here. The return slot is not among
	// them, since take moves its content into the result.
	for (Slot &slot : slots) {
		slot.destroy();
	}
	return m.has_return ? ret.take() : Value();
}

} // namespace

CallResult Engine::call(Object *self, const std::string &method, std::vector<Value> args) {
	return do_call(resolve(*state_, self, nullptr, method), args);
}
CallResult Engine::call(const std::string &cls, const std::string &method, std::vector<Value> args) {
	return do_call(resolve(*state_, nullptr, &cls, method), args);
}
// Gives nullopt for a missing class or method, where call faults, so a test can race calls against
// teardown. Static methods only.
std::optional<CallResult> Engine::try_call(const std::string &cls, const std::string &method, std::vector<Value> args) {
	ClassInfo *info = state_->find_class(cls);
	if (info == nullptr || info->find_method(method) == nullptr) {
		return std::nullopt;
	}
	// The class may go between the lookup and the call, as a running script's call
	// meets teardown; its record stays readable (the fake keeps unregistered classes).
	Target t;
	t.method = info->find_method(method);
	if ((t.method->flags & gde::METHOD_FLAG_STATIC) == 0) {
		fault("try_call of the instance method " + cls + "." + method);
	}
	return do_call(t, args);
}
Value Engine::validated_call(Object *self, const std::string &method, std::vector<Value> args) {
	return do_validated_call(resolve(*state_, self, nullptr, method), args);
}
Value Engine::validated_call(const std::string &cls, const std::string &method, std::vector<Value> args) {
	return do_validated_call(resolve(*state_, nullptr, &cls, method), args);
}
Value Engine::ptrcall(Object *self, const std::string &method, std::vector<Value> args) {
	return do_ptrcall(resolve(*state_, self, nullptr, method), args);
}
Value Engine::ptrcall(const std::string &cls, const std::string &method, std::vector<Value> args) {
	return do_ptrcall(resolve(*state_, nullptr, &cls, method), args);
}

// A library class is made by its own create function, an engine class by its factory. Either way
// check_object confirms a live object before it is wrapped.
Value Engine::instantiate(const std::string &cls) {
	State &s = *state_;
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr) {
		fault("instantiate: no class " + cls);
	}
	Object *o = nullptr;
	if (info->is_extension) {
		if (info->create_instance == nullptr) {
			fault("instantiate: class " + cls + " has no create function");
		}
		o = static_cast<Object *>(info->create_instance(info->class_userdata, 1));
	} else if (info->factory) {
		o = info->factory();
	}
	if (o == nullptr) {
		fault("instantiate: class " + cls + " made no object");
	}
	check_object(o, "instantiate");
	return Value::object(o);
}

// Returns a bare pointer. Free the node with free_object; otherwise the engine's destructor
// deletes it at the end.
Object *Engine::new_node(const std::string &name, const std::string &cls) {
	ClassInfo *info = state_->find_class(cls);
	// The inherits check is what makes the static_cast to Node below valid; new_script does the
	// same for Script.
	if (info == nullptr || !info->factory || !info->inherits(state_->find_class("Node"))) {
		fault("new_node: " + cls + " is not an instantiable Node class (yet)");
	}
	auto *node = static_cast<detail::Node *>(info->factory());
	node->name = name;
	return node;
}

void Engine::free_object(Object *object) {
	delete_object(object);
}

Value Engine::new_script(const std::string &resource_path, const std::string &global_name, const std::string &cls) {
	ClassInfo *info = state_->find_class(cls);
	if (info == nullptr || !info->factory || !info->inherits(state_->find_class("Script"))) {
		fault("new_script: " + cls + " is not a concrete Script class");
	}
	auto *script = static_cast<detail::Script *>(info->factory());
	script->path = resource_path;
	script->global_name = global_name;
	return Value::object(script);
}

void Engine::set_script(Object *object, const Value &script) {
	// var_assign replaces the script the object held before, and check_object faults on an object
	// that is no longer alive.
	var_assign(&check_object(object, "set_script")->script, script.raw());
}

std::vector<std::string> Engine::console() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->console;
}
std::vector<Message> Engine::errors() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->errors;
}
std::vector<Message> Engine::library_errors() const {
	std::vector<Message> out;
	// errors() returns a copy made under the lock, so moving messages out of it leaves the stored
	// list whole.
	for (Message &m : errors()) {
		if (m.from_library) {
			out.push_back(std::move(m));
		}
	}
	return out;
}
std::vector<Message> Engine::warnings() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->warnings;
}
// Clears the three message lists only; the docs, the hook and the count of discarded output stay.
void Engine::clear_output() {
	std::lock_guard lock(state_->output_mutex);
	state_->console.clear();
	state_->errors.clear();
	state_->warnings.clear();
}
// An empty hook turns the hook off. Earlier hooks stay in the list, because another thread may
// have loaded the old pointer and still be calling it.
void Engine::set_output_hook(OutputHook hook) {
	std::lock_guard lock(state_->output_mutex);
	if (!hook) {
		state_->hook.store(nullptr);
		return;
	}
	state_->hooks.push_back(std::make_unique<OutputHook>(std::move(hook)));
	state_->hook.store(state_->hooks.back().get());
}
void Engine::set_discard_output(bool discard) {
	state_->discard_output.store(discard);
}
int64_t Engine::discarded_output() const {
	return state_->discarded.load();
}
std::vector<std::string> Engine::docs() const {
	std::lock_guard lock(state_->output_mutex);
	return state_->docs;
}
std::optional<std::string> Engine::doc_of(const std::string &class_name) const {
	// The closing quote is part of the search, so "Log" does not match the doc of "Logger".
	const std::string head = "<class name=\"" + class_name + "\"";
	for (std::string &doc : docs()) {
		if (doc.find(head) != std::string::npos) {
			return std::move(doc);
		}
	}
	return std::nullopt;
}

// Lists classes in registration order. A class that is still registered wins over an unregistered
// one of the same name; among the latter the first in the graveyard is taken.
std::vector<ClassRecord> Engine::extension_classes() const {
	State &s = *state_;
	std::shared_lock lock(s.classes_mutex);
	std::vector<ClassRecord> out;
	for (const std::string &name : s.extension_order) {
		const ClassInfo *found = nullptr;
		auto it = s.classes.find(name);
		if (it != s.classes.end() && it->second->is_extension) {
			found = it->second.get();
		}
		for (const auto &dead : s.graveyard) {
			if (found == nullptr && dead->name == name) {
				found = dead.get();
			}
		}
		if (found != nullptr) {
			out.push_back(to_record(*found));
		}
	}
	return out;
}

std::optional<ClassRecord> Engine::extension_class(const std::string &name) const {
	ClassInfo *info = state_->find_class(name);
	if (info == nullptr || !info->is_extension) {
		return std::nullopt;
	}
	std::shared_lock lock(state_->classes_mutex);
	return to_record(*info);
}

std::vector<std::string> Engine::unregistered_classes() const {
	std::shared_lock lock(state_->classes_mutex);
	return state_->unregistered;
}

bool Engine::class_exists(const std::string &name) const {
	return state_->find_class(name) != nullptr;
}

Object *Engine::singleton(const std::string &name) const {
	std::lock_guard lock(state_->singletons_mutex);
	for (auto &[n, o] : state_->singletons) {
		if (n == name) {
			return o;
		}
	}
	return nullptr;
}

std::vector<std::string> Engine::singleton_names() const {
	std::lock_guard lock(state_->singletons_mutex);
	std::vector<std::string> out;
	for (auto &e : state_->singletons) {
		out.push_back(e.first);
	}
	return out;
}

// Counts the exact class only, so an object of a derived class doesn't add to its parent's number.
int Engine::live_objects(const std::string &cls) const {
	std::lock_guard lock(state_->objects_mutex);
	int n = 0;
	for (const Object *o : state_->objects) {
		if (o->cls()->name == cls) {
			++n;
		}
	}
	return n;
}

int Engine::freed_instances(const std::string &cls) const {
	std::lock_guard lock(state_->objects_mutex);
	auto it = state_->freed_instances.find(cls);
	return it != state_->freed_instances.end() ? it->second : 0;
}

// Gives -1 for an object that isn't reference-counted, which no real count can be confused with.
int Engine::refcount(const Object *object) {
	check_object(object, "Engine::refcount");
	if (!object->is_ref_counted()) {
		return -1;
	}
	return static_cast<int>(static_cast<const RefCounted *>(object)->refcount.load());
}

std::string Engine::class_of(const Object *object) {
	return check_object(object, "Engine::class_of")->cls()->name;
}

void Engine::set_ticks_msec(uint64_t ticks) {
	state_->ticks = ticks;
}
void Engine::set_datetime(const std::string &utc, const std::string &local) {
	std::lock_guard lock(state_->output_mutex);
	state_->datetime_utc = utc;
	state_->datetime_local = local;
}
int Engine::ticks_reads() const {
	return state_->ticks_reads;
}
int Engine::datetime_reads() const {
	return state_->datetime_reads;
}

std::filesystem::path Engine::user_dir() const {
	return state_->root / "user";
}
std::filesystem::path Engine::os_path(const std::string &virtual_path) const {
	return state_->to_os_path(virtual_path);
}
// The path is looked up exactly as spelled, without conversion to an OS path. One that was never
// logged gives an empty list.
std::vector<std::string> Engine::file_calls(const std::string &virtual_path) const {
	std::lock_guard lock(state_->files_mutex);
	auto it = state_->file_calls.find(virtual_path);
	return it != state_->file_calls.end() ? it->second : std::vector<std::string>();
}
int Engine::live_file_handles() const {
	return live_objects("FileAccess");
}
std::vector<std::string> Engine::open_file_paths() const {
	std::lock_guard lock(state_->files_mutex);
	std::vector<std::string> out;
	for (const detail::FileAccess *fa : state_->open_files) {
		out.push_back(fa->path);
	}
	return out;
}
std::vector<size_t> Engine::file_write_lines(const std::string &virtual_path) const {
	std::lock_guard lock(state_->files_mutex);
	auto it = state_->file_write_lines.find(virtual_path);
	return it != state_->file_write_lines.end() ? it->second : std::vector<size_t>();
}
void Engine::set_use_file_access_save_and_swap(bool enabled) {
	state_->save_and_swap = enabled;
}
void Engine::set_disk_space(std::optional<uint64_t> bytes) {
	std::lock_guard lock(state_->files_mutex);
	state_->disk_space = bytes;
}

// An empty list means nothing is left over. Values a test still holds count too, so let go of them
// before asking. Each lock is released before the next is taken.
std::vector<std::string> Engine::leaks() const {
	State &s = *state_;
	std::vector<std::string> out;
	auto count = [&](int64_t n, const char *what) {
		// Tests for any nonzero count, so a negative one, from something released too often, is
		// reported as well.
		if (n != 0) {
			out.push_back(std::to_string(n) + " " + what + " alive");
		}
	};
	count(counters.strings, "String(s)");
	count(counters.string_names, "StringName(s)");
	count(counters.node_paths, "NodePath(s)");
	count(counters.dictionaries, "Dictionary data block(s)");
	count(counters.arrays, "Array data block(s)");
	count(counters.packed_byte_arrays, "PackedByteArray data block(s)");
	count(counters.callables, "Callable(s)");
	{
		std::lock_guard lock(s.objects_mutex);
		for (const Object *o : s.objects) {
			if (!o->engine_owned) {
				out.push_back("object of class " + o->cls()->name + " alive");
			}
		}
	}
	{
		std::shared_lock lock(s.classes_mutex);
		for (const auto &[name, info] : s.classes) {
			if (info->is_extension) {
				out.push_back("extension class " + name + " still registered");
			}
		}
	}
	for (const std::string &name : singleton_names()) {
		// The engine's own singletons may still be there; only the others are listed.
		if (!State::is_core_singleton(name)) {
			out.push_back("singleton " + name + " still registered");
		}
	}
	return out;
}

} // namespace fake
