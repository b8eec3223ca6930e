// The table of engine interface functions and method binds, filled once at
// start-up by the loader. Everything else in the binding layer calls the
// engine through it.
#pragma once

#include "gdextension/core/engine_methods.h"
#include "gdextension/core/interface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace gde {

struct InterfaceTable {
#define SORVIC_GDE_DECLARE_FIELD(name, type) type name = nullptr;
	SORVIC_GDE_INTERFACE_FUNCTIONS(SORVIC_GDE_DECLARE_FIELD)
#undef SORVIC_GDE_DECLARE_FIELD
};

enum class EngineMethod {
#define SORVIC_GDE_METHOD_ID(id, cls, name, hash, level) id,
	SORVIC_ENGINE_METHODS(SORVIC_GDE_METHOD_ID)
#undef SORVIC_GDE_METHOD_ID
	        count
};

enum class BuiltinMethod {
#define SORVIC_GDE_BUILTIN_ID(id, type, name, hash) id,
	SORVIC_BUILTIN_METHODS(SORVIC_GDE_BUILTIN_ID)
#undef SORVIC_GDE_BUILTIN_ID
	        count
};

enum class UtilityFunction {
#define SORVIC_GDE_UTILITY_ID(id, name, hash) id,
	SORVIC_UTILITY_FUNCTIONS(SORVIC_GDE_UTILITY_ID)
#undef SORVIC_GDE_UTILITY_ID
	        count
};

// Per-type constructors and destructors, fetched once when the interface loads.
struct TypeFunctions {
	PtrConstructor array_constructor = nullptr;  // the empty Array
	PtrConstructor string_constructor = nullptr; // the empty String
	PtrDestructor string_destructor = nullptr;
	PtrConstructor string_copy_constructor = nullptr; // shares the source's text
	PtrDestructor string_name_destructor = nullptr;
	PtrDestructor array_destructor = nullptr;
	PtrDestructor dictionary_destructor = nullptr;
	PtrConstructor dictionary_constructor = nullptr;      // the empty Dictionary
	PtrConstructor dictionary_copy_constructor = nullptr; // shares the source's data
	VariantFromTypeConstructorFunc variant_from_dictionary = nullptr;
	VariantFromTypeConstructorFunc variant_from_bool = nullptr;
	VariantFromTypeConstructorFunc variant_from_int = nullptr;
	VariantFromTypeConstructorFunc variant_from_string = nullptr;
	VariantFromTypeConstructorFunc variant_from_object = nullptr;
	TypeFromVariantConstructorFunc bool_from_variant = nullptr;
	TypeFromVariantConstructorFunc int_from_variant = nullptr;
	TypeFromVariantConstructorFunc float_from_variant = nullptr;
	TypeFromVariantConstructorFunc dictionary_from_variant = nullptr;
	VariantGetInternalPtrFunc string_in_variant = nullptr;  // the String a String Variant holds
	PtrConstructor packed_byte_array_constructor = nullptr; // the empty PackedByteArray
	PtrDestructor packed_byte_array_destructor = nullptr;
	VariantFromTypeConstructorFunc variant_from_array = nullptr;
	VariantFromTypeConstructorFunc variant_from_packed_byte_array = nullptr;
	PtrDestructor callable_destructor = nullptr;
};

extern InterfaceTable api;
extern TypeFunctions types;
extern ClassLibraryPtr library;

// Engine classes the library asks "is this object one of these?" about.
enum class KnownClass { script, node, count };

// What the loader (loader.h) found, read through the calls below.
struct BindTable {
	std::array<MethodBindPtr, size_t(EngineMethod::count)> methods{};
	std::array<PtrBuiltInMethod, size_t(BuiltinMethod::count)> builtins{};
	std::array<PtrUtilityFunction, size_t(UtilityFunction::count)> utilities{};
	std::array<void *, size_t(KnownClass::count)> class_tags{};
};
extern BindTable binds;
bool is_instance_of(ConstObjectPtr object, KnownClass known);

MethodBindPtr method(EngineMethod id);
// A ptrcall of an engine method: each argument and the result by pointer, in
// the engine's ptrcall encodings; `self` is null for a static method.
inline void call(EngineMethod id, ObjectPtr self, std::initializer_list<ConstTypePtr> args, TypePtr r_ret) {
	api.object_method_bind_ptrcall(method(id), self, args.begin(), r_ret);
}
PtrBuiltInMethod builtin(BuiltinMethod id);
PtrUtilityFunction utility(UtilityFunction id);

// The reporting statement's file and line. Not std::source_location: clang 14
// (the fuzz build) lacks the builtin that libstdc++'s version needs.
struct SourceSite {
	const char *file;
	uint32_t line_number;
	static constexpr SourceSite current(const char *at_file = __builtin_FILE(), uint32_t at_line = __builtin_LINE()) {
		return {at_file, at_line};
	}
	constexpr const char *file_name() const { return file; }
	constexpr uint32_t line() const { return line_number; }
};

// The engine's error and warning output, editor notification off.
void report_error(std::string_view text, const char *function, SourceSite where = SourceSite::current());
void report_warning(std::string_view text, const char *function, SourceSite where = SourceSite::current());
// The same at a place known only at run time (a script's function, file and line).
void report_error_at(std::string_view text, const char *function, const char *file, int32_t line);
void report_warning_at(std::string_view text, const char *function, const char *file, int32_t line);
// True while the calling thread is inside one of the four above: what the
// engine's loggers then see is the library's own output.
bool reporting_on_this_thread();

} // namespace gde
