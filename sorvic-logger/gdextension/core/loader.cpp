/*
 * Ties the library to the running engine by filling the shared tables api, types and binds with
 * engine pointers. load_interface comes first: it checks the engine version, fetches the interface
 * functions by name, and uses them to get constructors, conversions, builtin methods and utility
 * functions. load_methods then runs per initialization level and adds the method binds and class
 * tags of that level, which unload_methods clears again. Lookups after the version check report
 * what is missing and carry on, so one run names more than the first gap; the result is false if a
 * checked entry was not found.
 */
#include "gdextension/core/loader.h"

#include "gdextension/core/api.h"
#include "gdextension/variant/values.h"

#include <array>
#include <string>

namespace gde {

namespace {

constexpr uint32_t REQUIRED_MAJOR = 4;
constexpr uint32_t REQUIRED_MINOR = 6;

// One lookup request. Row i fills method_binds[i], so the rows and the slots have to be in the
// same order.
struct EngineMethodRow {
	const char *class_name;
	const char *method;
	Int hash;
	InitializationLevel level;
};

// The method list writes its level as a bare CORE or SCENE, so these names must exist before the
// tables below expand it.
constexpr InitializationLevel CORE = INITIALIZATION_CORE;
constexpr InitializationLevel SCENE = INITIALIZATION_SCENE;

// The id column is dropped here; only the position in the list links a row to its slot.
constexpr EngineMethodRow ENGINE_METHOD_ROWS[] = {
#define SORVIC_GDE_METHOD_ROW(id, cls, name, hash, level) {cls, name, hash, level},
        SORVIC_ENGINE_METHODS(SORVIC_GDE_METHOD_ROW)
#undef SORVIC_GDE_METHOD_ROW
};

struct BuiltinMethodRow {
	VariantType type;
	const char *method;
	Int hash;
};

constexpr BuiltinMethodRow BUILTIN_METHOD_ROWS[] = {
#define SORVIC_GDE_BUILTIN_ROW(id, type, name, hash) {type, name, hash},
        SORVIC_BUILTIN_METHODS(SORVIC_GDE_BUILTIN_ROW)
#undef SORVIC_GDE_BUILTIN_ROW
};

struct UtilityRow {
	const char *name;
	Int hash;
};

constexpr UtilityRow UTILITY_ROWS[] = {
#define SORVIC_GDE_UTILITY_ROW(id, name, hash) {name, hash},
        SORVIC_UTILITY_FUNCTIONS(SORVIC_GDE_UTILITY_ROW)
#undef SORVIC_GDE_UTILITY_ROW
};

struct KnownClassRow {
	const char *name;
	InitializationLevel level;
};

// Indexed by KnownClass, so the order must follow that enum. The assert below checks the number of
// rows and can't notice two rows swapped.
constexpr KnownClassRow KNOWN_CLASS_ROWS[] = {
        {"Script", CORE},
        {"Node", SCENE},
};
static_assert(std::size(KNOWN_CLASS_ROWS) == size_t(KnownClass::count));

// References, not copies: writing through these names changes binds itself.
auto &class_tags = binds.class_tags;
auto &method_binds = binds.methods;
auto &builtin_methods = binds.builtins;
auto &utility_functions = binds.utilities;

} // namespace

// Returns false on a null get_proc_address, an engine that is too old, or a missing function; the
// tables may then be partly filled and must not be used.
bool load_interface(GetProcAddress get_proc_address, ClassLibraryPtr p_library) {
	// Drops pointers from an earlier load. The macro below skips entries that are already set, so
	// stale ones would otherwise be kept.
	api = InterfaceTable{};
	library = p_library;
	if (get_proc_address == nullptr) {
		return false;
	}
	// Fetched ahead of the full list so that it is in place before the first error is reported.
	api.print_error = reinterpret_cast<PrintError>(get_proc_address("print_error"));
	api.get_godot_version2 = reinterpret_cast<GetGodotVersion2>(get_proc_address("get_godot_version2"));
	// Engines before 4.5 don't have this function, so null is itself the answer to the version
	// question, though no exact number can be shown.
	if (api.get_godot_version2 == nullptr) {
		report_error("sorvic_logger needs Godot 4.6 or newer; this engine is older than 4.5", "gde::load_interface");
		return false;
	}
	GodotVersion2 version{};
	api.get_godot_version2(&version);
	// The minor number counts only when the major is equal: 4.5.3 is refused, 4.6.0 passes, and so
	// does 5.0.0, although its minor 0 is below 6.
	if (version.major < REQUIRED_MAJOR || (version.major == REQUIRED_MAJOR && version.minor < REQUIRED_MINOR)) {
		report_error("sorvic_logger needs Godot 4.6 or newer; this engine is " + std::to_string(version.major) + "." +
		                     std::to_string(version.minor) + "." + std::to_string(version.patch),
		        "gde::load_interface");
		return false;
	}
	bool complete = true;
#define SORVIC_GDE_LOAD_FUNCTION(name, type)                                                                           \
	if (api.name == nullptr) { /* the version check may have loaded it already */                                      \
		api.name = reinterpret_cast<type>(get_proc_address(#name));                                                    \
	}                                                                                                                  \
	if (api.name == nullptr) {                                                                                         \
		report_error("sorvic_logger: the engine lacks the interface function " #name, "gde::load_interface");          \
		complete = false;                                                                                              \
	}
	// Expands to one fetch and check per listed function, with #name as the lookup string, so the
	// field name in api has to be the engine's exact name.
	SORVIC_GDE_INTERFACE_FUNCTIONS(SORVIC_GDE_LOAD_FUNCTION)
#undef SORVIC_GDE_LOAD_FUNCTION
	if (!complete) {
		// The lines below call through api, so going on with a null entry would crash.
		return false;
	}
	// The second argument picks a constructor: 0 is the empty default, 1 copies a value of the
	// same type.
	types.array_constructor = api.variant_get_ptr_constructor(TYPE_ARRAY, 0);
	types.string_constructor = api.variant_get_ptr_constructor(TYPE_STRING, 0);
	types.string_destructor = api.variant_get_ptr_destructor(TYPE_STRING);
	types.string_copy_constructor = api.variant_get_ptr_constructor(TYPE_STRING, 1);
	types.string_name_destructor = api.variant_get_ptr_destructor(TYPE_STRING_NAME);
	types.array_destructor = api.variant_get_ptr_destructor(TYPE_ARRAY);
	types.dictionary_destructor = api.variant_get_ptr_destructor(TYPE_DICTIONARY);
	types.dictionary_constructor = api.variant_get_ptr_constructor(TYPE_DICTIONARY, 0);
	types.dictionary_copy_constructor = api.variant_get_ptr_constructor(TYPE_DICTIONARY, 1);
	types.variant_from_dictionary = api.get_variant_from_type_constructor(TYPE_DICTIONARY);
	types.variant_from_bool = api.get_variant_from_type_constructor(TYPE_BOOL);
	types.variant_from_int = api.get_variant_from_type_constructor(TYPE_INT);
	types.variant_from_string = api.get_variant_from_type_constructor(TYPE_STRING);
	types.variant_from_object = api.get_variant_from_type_constructor(TYPE_OBJECT);
	types.bool_from_variant = api.get_variant_to_type_constructor(TYPE_BOOL);
	types.int_from_variant = api.get_variant_to_type_constructor(TYPE_INT);
	types.float_from_variant = api.get_variant_to_type_constructor(TYPE_FLOAT);
	types.dictionary_from_variant = api.get_variant_to_type_constructor(TYPE_DICTIONARY);
	// Gives direct access to the String inside a Variant without a copy; the caller must have
	// checked the type first.
	types.string_in_variant = api.variant_get_ptr_internal_getter(TYPE_STRING);
	types.packed_byte_array_constructor = api.variant_get_ptr_constructor(TYPE_PACKED_BYTE_ARRAY, 0);
	types.packed_byte_array_destructor = api.variant_get_ptr_destructor(TYPE_PACKED_BYTE_ARRAY);
	types.variant_from_array = api.get_variant_from_type_constructor(TYPE_ARRAY);
	types.variant_from_packed_byte_array = api.get_variant_from_type_constructor(TYPE_PACKED_BYTE_ARRAY);
	types.callable_destructor = api.variant_get_ptr_destructor(TYPE_CALLABLE);
	for (size_t i = 0; i < builtin_methods.size(); ++i) {
		const BuiltinMethodRow &entry = BUILTIN_METHOD_ROWS[i];
		const StringName name(entry.method);
		// The hash stands for the method's signature. An engine with the same method name but
		// another signature gives null here, which keeps a typed call from passing wrong
		// arguments.
		builtin_methods[i] = api.variant_get_ptr_builtin_method(entry.type, name.ptr(), entry.hash);
		if (builtin_methods[i] == nullptr) {
			report_error(std::string("sorvic_logger: the engine lacks the builtin method ") + entry.method,
			        "gde::load_interface");
			complete = false;
		}
	}
	for (size_t i = 0; i < utility_functions.size(); ++i) {
		const StringName name(UTILITY_ROWS[i].name);
		utility_functions[i] = api.variant_get_ptr_utility_function(name.ptr(), UTILITY_ROWS[i].hash);
		if (utility_functions[i] == nullptr) {
			report_error(std::string("sorvic_logger: the engine lacks the utility function ") + UTILITY_ROWS[i].name,
			        "gde::load_interface");
			complete = false;
		}
	}
	return complete;
}

// Call it once for each level as it comes up, after load_interface has succeeded. A level without
// rows, such as INITIALIZATION_SERVERS, finds nothing to do and returns true.
bool load_methods(InitializationLevel level) {
	bool complete = true;
	for (size_t i = 0; i < method_binds.size(); ++i) {
		const EngineMethodRow &entry = ENGINE_METHOD_ROWS[i];
		// Slots of other levels are left as they are, so what the CORE call found survives the
		// SCENE call.
		if (entry.level != level) {
			continue;
		}
		const StringName class_name(entry.class_name);
		const StringName method_name(entry.method);
		method_binds[i] = api.classdb_get_method_bind(class_name.ptr(), method_name.ptr(), entry.hash);
		if (method_binds[i] == nullptr) {
			report_error(
			        std::string("sorvic_logger: the engine lacks the method ") + entry.class_name + "." + entry.method,
			        "gde::load_methods");
			complete = false;
		}
	}
	for (size_t i = 0; i < class_tags.size(); ++i) {
		if (KNOWN_CLASS_ROWS[i].level != level) {
			continue;
		}
		const StringName class_name(KNOWN_CLASS_ROWS[i].name);
		// The tag is what object_cast_to takes to test whether an object is of this class.
		class_tags[i] = api.classdb_get_class_tag(class_name.ptr());
		if (class_tags[i] == nullptr) {
			report_error(std::string("sorvic_logger: the engine lacks the class ") + KNOWN_CLASS_ROWS[i].name,
			        "gde::load_methods");
			complete = false;
		}
	}
	return complete;
}

// Clears the slots of all levels at once. The api and types tables and the builtin and utility
// pointers stay as they are.
void unload_methods() {
	method_binds.fill(nullptr);
	class_tags.fill(nullptr);
}

} // namespace gde
