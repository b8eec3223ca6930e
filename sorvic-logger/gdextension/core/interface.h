// Our declarations of the parts of the engine's C extension interface that the
// library (and the fake engine in the tests) use. Layouts and signatures follow
// the engine's 4.6 interface exactly; nothing else of it is declared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gde {

using Bool = uint8_t;
using Int = int64_t;
using ObjectInstanceId = uint64_t;
using ObjectPtr = void *;
using ConstObjectPtr = const void *;
using TypePtr = void *;
using ConstTypePtr = const void *;
using VariantPtr = void *;
using ConstVariantPtr = const void *;
using StringPtr = void *;
using ConstStringPtr = const void *;
using StringNamePtr = void *;
using ConstStringNamePtr = const void *;
using MethodBindPtr = const void *;
using RefPtr = void *;
using ConstRefPtr = const void *;
using ClassLibraryPtr = void *;
using ClassInstancePtr = void *;

// Opaque value sizes on 64-bit builds.
inline constexpr size_t STRING_SIZE = 8;
// A StringName is one pointer to data the engine shares and counts. Copying these eight bytes by
// hand would skip the count, so copies and destruction have to go through the engine's own
// functions. The same holds for the String, Dictionary and Array sizes around it.
inline constexpr size_t STRING_NAME_SIZE = 8;
inline constexpr size_t DICTIONARY_SIZE = 8;
inline constexpr size_t ARRAY_SIZE = 8;
// A Variant is a type tag padded to 8 bytes plus a 16-byte payload, 8 + 16 = 24. The sum assumes
// an engine built with single-precision floats; a double-precision build has a larger Variant.
inline constexpr size_t VARIANT_SIZE = 24;
// Two words, not one: a packed array is wider than an Array, so storage sized for an Array is too
// small for it.
inline constexpr size_t PACKED_BYTE_ARRAY_SIZE = 16;
// Room for a method name (8) and either an object id or a pointer to a custom callable (8), 8 + 8
// = 16.
inline constexpr size_t CALLABLE_SIZE = 16;

// These numbers cross the interface as they are, so each has to equal the engine's own and the
// list can't be renumbered. The gaps, such as 6 to 20 between TYPE_VECTOR2 and TYPE_STRING_NAME,
// are engine types without a name here; a type read from a Variant can still hold such a value, so
// a switch over this enum needs a default.
enum VariantType : int32_t {
	TYPE_NIL = 0,
	TYPE_BOOL = 1,
	TYPE_INT = 2,
	TYPE_FLOAT = 3,
	TYPE_STRING = 4,
	TYPE_VECTOR2 = 5,
	TYPE_STRING_NAME = 21,
	TYPE_NODE_PATH = 22,
	TYPE_OBJECT = 24,
	TYPE_CALLABLE = 25,
	TYPE_DICTIONARY = 27,
	TYPE_ARRAY = 28,
	TYPE_PACKED_BYTE_ARRAY = 29,
	// One past the last type (38), so it suits a bound or an array size and isn't a type itself.
	TYPE_VARIANT_MAX = 39,
};

// Fixed by the engine like the type numbers. CALL_OK is 0, so a zeroed CallError reads as success.
enum CallErrorType : int32_t {
	CALL_OK = 0,
	CALL_ERROR_INVALID_METHOD = 1,
	CALL_ERROR_INVALID_ARGUMENT = 2,
	CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
	CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
	CALL_ERROR_INSTANCE_IS_NULL = 5,
	CALL_ERROR_METHOD_NOT_CONST = 6,
};

// What a Variant call writes back through r_error. The last two fields mean something only when
// error isn't CALL_OK, and what they mean depends on it.
struct CallError {
	CallErrorType error;
	// Index of the offending argument, counted from 0, for CALL_ERROR_INVALID_ARGUMENT.
	int32_t argument;
	// For an invalid argument this is the VariantType that was wanted; for too many or too few
	// arguments it is the argument count. With one String parameter and an int passed, the record
	// would be error 2, argument 0, expected 4.
	int32_t expected;
};

// The engine brings levels up in rising order and takes them down in falling order. A class can
// only be looked up once its level is up, so code at INITIALIZATION_CORE can't count on Node,
// which comes with INITIALIZATION_SCENE.
enum InitializationLevel : int32_t {
	INITIALIZATION_CORE = 0,
	INITIALIZATION_SERVERS = 1,
	INITIALIZATION_SCENE = 2,
	INITIALIZATION_EDITOR = 3,
	// The number of levels, not a level that gets initialized.
	INITIALIZATION_MAX = 4,
};

// Single bits to be combined with |. A static const method, for example, would be 1 | 4 | 32 = 37.
enum MethodFlags : uint32_t {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_CONST = 4,
	METHOD_FLAG_VIRTUAL = 8,
	METHOD_FLAG_VARARG = 16,
	METHOD_FLAG_STATIC = 32,
};

// Tells the engine the width and sign of a C++ integer behind a TYPE_INT value, for documentation
// and language bindings. It doesn't change the calling convention: in a typed call an integer
// still travels as a 64-bit Int, so a uint8_t parameter has to be read as Int and then narrowed.
// The missing numbers are widths without a name here.
enum ArgumentMetadata : int32_t {
	METADATA_NONE = 0,
	METADATA_INT_IS_INT32 = 3,
	METADATA_INT_IS_INT64 = 4,
	METADATA_INT_IS_UINT8 = 5,
	METADATA_INT_IS_UINT64 = 8,
};

// Engine enum values used in property registration.
inline constexpr uint32_t PROPERTY_HINT_NONE = 0;
// With this hint the hint string gives the limits as text, such as "0,100,1" for minimum, maximum
// and step.
inline constexpr uint32_t PROPERTY_HINT_RANGE = 1;
// With this hint the hint string lists the choices separated by commas. For an int property
// "Low,High" stores 0 or 1 unless an entry names its own value, as in "High:5".
inline constexpr uint32_t PROPERTY_HINT_ENUM = 2;
inline constexpr uint32_t PROPERTY_USAGE_NONE = 0;
// Two flags together: 2 (saved with its owner) + 4 (shown in the editor) = 6.
inline constexpr uint32_t PROPERTY_USAGE_DEFAULT = 6;
// Bit 17, 1 << 17 = 131072. TYPE_NIL otherwise means no value, so an argument or return value that
// accepts any Variant is described as TYPE_NIL with this flag set.
inline constexpr uint32_t PROPERTY_USAGE_NIL_IS_VARIANT = 131072;

using VariantFromTypeConstructorFunc = void (*)(VariantPtr r_dest, TypePtr p_src);
using TypeFromVariantConstructorFunc = void (*)(TypePtr r_dest, VariantPtr p_src);
using PtrBuiltInMethod = void (*)(TypePtr p_base, const ConstTypePtr *p_args, TypePtr r_return, int p_argument_count);
using PtrConstructor = void (*)(TypePtr p_base, const ConstTypePtr *p_args);
using PtrDestructor = void (*)(TypePtr p_base);
using PtrUtilityFunction = void (*)(TypePtr r_return, const ConstTypePtr *p_args, int p_argument_count);

// Describes a property, an argument or a return value. The record only borrows what it points to:
// the names and the hint string have to stay alive until the call that receives it has returned.
struct PropertyInfo {
	VariantType type;
	// Points to a StringName value, not to characters. StringNamePtr and StringPtr are both void
	// *, so the compiler won't notice a String or a C string passed here by mistake.
	StringNamePtr name;
	StringNamePtr class_name;
	uint32_t hint;
	// The odd one out among the text fields: this points to a String, where name and class_name
	// point to StringNames. How the text is read depends on hint.
	StringPtr hint_string;
	uint32_t usage;
};

using ClassMethodCall = void (*)(void *method_userdata, ClassInstancePtr p_instance, const ConstVariantPtr *p_args,
        Int p_argument_count, VariantPtr r_return, CallError *r_error);
using ClassMethodPtrCall = void (*)(
        void *method_userdata, ClassInstancePtr p_instance, const ConstTypePtr *p_args, TypePtr r_ret);

// Describes one method to classdb_register_extension_class_method. It carries two entry points for
// the same method: call_func takes Variants and reports through CallError, while ptrcall_func
// takes typed values and has no way to report an error. Both receive method_userdata, so one pair
// of functions can serve many methods by keeping a pointer to its own table row there.
struct ClassMethodInfo {
	StringNamePtr name;
	void *method_userdata;
	ClassMethodCall call_func;
	ClassMethodPtrCall ptrcall_func;
	uint32_t method_flags;
	// When this is 0 the method returns nothing and the two return value fields below don't apply.
	Bool has_return_value;
	PropertyInfo *return_value_info;
	ArgumentMetadata return_value_metadata;
	uint32_t argument_count;
	// An array of argument_count records in call order. arguments_metadata runs in parallel, with
	// entry i of both describing argument i.
	PropertyInfo *arguments_info;
	ArgumentMetadata *arguments_metadata;
	// Defaults belong to the last arguments. With argument_count 3 and default_argument_count 1,
	// default_arguments[0] fills the third argument and a caller must still pass the first two.
	uint32_t default_argument_count;
	VariantPtr *default_arguments;
};

using ClassCreateInstance2 = ObjectPtr (*)(void *p_class_userdata, Bool p_notify_postinitialize);
// A virtual method of an engine class, answered by the library (typed arguments).
using ClassCallVirtual = void (*)(ClassInstancePtr p_instance, const ConstTypePtr *p_args, TypePtr r_ret);
using ClassGetVirtual2 = ClassCallVirtual (*)(void *p_class_userdata, ConstStringNamePtr p_name, uint32_t p_hash);
using ClassFreeInstance = void (*)(void *p_class_userdata, ClassInstancePtr p_instance);

// The 4.5+ creation record; the callbacks we never set are kept as plain
// pointers, the layout is what matters.
struct ClassCreationInfo5 {
	// Four one-byte flags take offsets 0 to 3, then the compiler pads 4 bytes so that icon_path
	// starts at 8 on a 64-bit build. The engine reads this record by offset, so adding, dropping
	// or reordering a field shifts all that follow.
	Bool is_virtual;
	Bool is_abstract;
	Bool is_exposed;
	// Marks a class whose code should run only in the game; the editor then works with placeholder
	// instances.
	Bool is_runtime;
	ConstStringPtr icon_path;
	// From here on a null pointer means the class doesn't provide that callback and the engine
	// keeps its default behaviour. To start using one, give it a proper function type of the same
	// pointer size and keep its place.
	void *set_func;
	void *get_func;
	void *get_property_list_func;
	void *free_property_list_func;
	void *property_can_revert_func;
	void *property_get_revert_func;
	void *validate_property_func;
	void *notification_func;
	void *to_string_func;
	void *reference_func;
	void *unreference_func;
	// Builds the engine object of the parent class, ties the library's instance to it with
	// object_set_instance and returns the engine object. The engine passes class_userdata as the
	// first argument.
	ClassCreateInstance2 create_instance_func;
	// The counterpart of create_instance_func: it gets the instance pointer that was set on the
	// object and releases the library's side only, since the engine is already destroying the
	// object.
	ClassFreeInstance free_instance_func;
	void *recreate_instance_func;
	// Asked by method name and hash whether the class answers a virtual method. It returns the
	// function to call, or null when the class doesn't override that method.
	ClassGetVirtual2 get_virtual_func;
	// This and call_virtual_with_data_func form a pair that can replace get_virtual_func: the
	// first finds data for a virtual method, the second makes the call with it. One without the
	// other is of no use.
	void *get_virtual_call_data_func;
	void *call_virtual_with_data_func;
	// Handed back to the create, free and lookup callbacks. The engine doesn't own it, so it has
	// to outlive the class registration.
	void *class_userdata;
};

// A Callable whose calls the library answers (the 4.3+ record).
using CallableCustomCall = void (*)(void *callable_userdata, const ConstVariantPtr *p_args, Int p_argument_count,
        VariantPtr r_return, CallError *r_error);
using CallableCustomIsValid = Bool (*)(void *callable_userdata);
using CallableCustomFree = void (*)(void *callable_userdata);
using CallableCustomHash = uint32_t (*)(void *callable_userdata);
using CallableCustomEqual = Bool (*)(void *callable_userdata_a, void *callable_userdata_b);
using CallableCustomLessThan = Bool (*)(void *callable_userdata_a, void *callable_userdata_b);
using CallableCustomToString = void (*)(void *callable_userdata, Bool *r_is_valid, StringPtr r_out);
using CallableCustomGetArgumentCount = Int (*)(void *callable_userdata, Bool *r_is_valid);

// Input to callable_custom_create2, which makes a Callable out of it. Copies of that Callable
// share callable_userdata, so its release belongs in free_func, which runs once the last copy is
// gone, and not in whatever code made the Callable.
struct CallableCustomInfo2 {
	void *callable_userdata;
	// Identifies the library that made the callable, so that it can tell its own callables from
	// others; the library pointer is the usual value.
	void *token;
	// The object the callable is tied to, given by id and not by pointer, because an id can be
	// looked up after the object has been freed. 0 means no object.
	ObjectInstanceId object_id;
	CallableCustomCall call_func;
	CallableCustomIsValid is_valid_func;
	CallableCustomFree free_func;
	// Has to agree with equal_func: two callables that compare equal must give the same hash, or
	// lookups that hash a Callable would miss.
	CallableCustomHash hash_func;
	CallableCustomEqual equal_func;
	CallableCustomLessThan less_than_func;
	CallableCustomToString to_string_func;
	CallableCustomGetArgumentCount get_argument_count_func;
};

using InitializeCallback = void (*)(void *p_userdata, InitializationLevel p_level);
using DeinitializeCallback = void (*)(void *p_userdata, InitializationLevel p_level);

// Filled in by the library's entry function (InitializationFunction) and used by the engine after
// that. It calls initialize once for each level from the minimum upwards and deinitialize in the
// reverse order, with userdata as the first argument both times. A minimum of INITIALIZATION_CORE
// therefore gives the calls 0, 1, 2 and, in the editor, 3.
struct Initialization {
	InitializationLevel minimum_initialization_level;
	void *userdata;
	InitializeCallback initialize;
	DeinitializeCallback deinitialize;
};

using InterfaceFunctionPtr = void (*)();
using GetProcAddress = InterfaceFunctionPtr (*)(const char *p_function_name);
using InitializationFunction = Bool (*)(
        GetProcAddress p_get_proc_address, ClassLibraryPtr p_library, Initialization *r_initialization);

// Written by get_godot_version2. The strings belong to the engine and must not be freed.
struct GodotVersion2 {
	uint32_t major;
	uint32_t minor;
	uint32_t patch;
	// The three numbers packed one byte each: 4.6.1 gives 0x040601, so versions can be compared as
	// plain integers.
	uint32_t hex;
	const char *status;
	const char *build;
	const char *hash;
	uint64_t timestamp;
	const char *string;
};

// Interface functions, by the name the engine's get_proc_address knows them.
using GetGodotVersion2 = void (*)(GodotVersion2 *r_godot_version);
using PrintError = void (*)(
        const char *p_description, const char *p_function, const char *p_file, int32_t p_line, Bool p_editor_notify);
using PrintWarning = PrintError;
using VariantNewCopy = void (*)(VariantPtr r_dest, ConstVariantPtr p_src);
using VariantNewNil = void (*)(VariantPtr r_dest);
using VariantDestroy = void (*)(VariantPtr p_self);
using VariantStringify = void (*)(ConstVariantPtr p_self, StringPtr r_ret);
using VariantGetType = VariantType (*)(ConstVariantPtr p_self);
using VariantGetObjectInstanceId = ObjectInstanceId (*)(ConstVariantPtr p_self);
using ObjectGetInstanceFromId = ObjectPtr (*)(ObjectInstanceId p_instance_id);
using GetVariantFromTypeConstructor = VariantFromTypeConstructorFunc (*)(VariantType p_type);
using GetVariantToTypeConstructor = TypeFromVariantConstructorFunc (*)(VariantType p_type);
// A pointer to the value inside a Variant of the type it was got for; no check.
using VariantGetInternalPtrFunc = void *(*)(VariantPtr p_self);
using VariantGetPtrInternalGetter = VariantGetInternalPtrFunc (*)(VariantType p_type);
using VariantGetPtrBuiltinMethod = PtrBuiltInMethod (*)(VariantType p_type, ConstStringNamePtr p_method, Int p_hash);
using VariantGetPtrConstructor = PtrConstructor (*)(VariantType p_type, int32_t p_constructor);
using VariantGetPtrDestructor = PtrDestructor (*)(VariantType p_type);
using VariantGetPtrUtilityFunction = PtrUtilityFunction (*)(ConstStringNamePtr p_function, Int p_hash);
using StringNewWithUtf8CharsAndLen2 = Int (*)(StringPtr r_dest, const char *p_contents, Int p_size);
using StringToUtf8Chars = Int (*)(ConstStringPtr p_self, char *r_text, Int p_max_write_length);
using StringNewWithLatin1CharsAndLen = void (*)(StringPtr r_dest, const char *p_contents, Int p_size);
using StringToUtf32Chars = Int (*)(ConstStringPtr p_self, char32_t *r_text, Int p_max_write_length);
using StringOperatorIndexConst = const char32_t *(*)(ConstStringPtr p_self, Int p_index);
using StringOperatorIndex = char32_t *(*)(StringPtr p_self, Int p_index);
// The size counts the terminating NUL, which the caller writes; returns an Error (0 is OK).
using StringResize = Int (*)(StringPtr p_self, Int p_size);
using StringNameNewWithUtf8CharsAndLen = void (*)(StringNamePtr r_dest, const char *p_contents, Int p_size);
using ArrayOperatorIndexConst = VariantPtr (*)(ConstTypePtr p_self, Int p_index);
using DictionaryOperatorIndexConst = VariantPtr (*)(ConstTypePtr p_self, ConstVariantPtr p_key);
using ObjectMethodBindPtrcall = void (*)(
        MethodBindPtr p_method_bind, ObjectPtr p_instance, const ConstTypePtr *p_args, TypePtr r_ret);
using ObjectDestroy = void (*)(ObjectPtr p_o);
using GlobalGetSingleton = ObjectPtr (*)(ConstStringNamePtr p_name);
using ObjectSetInstance = void (*)(ObjectPtr p_o, ConstStringNamePtr p_classname, ClassInstancePtr p_instance);
using ObjectCastTo = ObjectPtr (*)(ConstObjectPtr p_object, void *p_class_tag);
using RefGetObject = ObjectPtr (*)(ConstRefPtr p_ref);
using RefSetObject = void (*)(RefPtr p_ref, ObjectPtr p_object);
using ClassdbConstructObject2 = ObjectPtr (*)(ConstStringNamePtr p_classname);
using ClassdbGetMethodBind = MethodBindPtr (*)(
        ConstStringNamePtr p_classname, ConstStringNamePtr p_methodname, Int p_hash);
using ClassdbGetClassTag = void *(*)(ConstStringNamePtr p_classname);
using ClassdbRegisterExtensionClass5 = void (*)(ClassLibraryPtr p_library, ConstStringNamePtr p_class_name,
        ConstStringNamePtr p_parent_class_name, const ClassCreationInfo5 *p_extension_funcs);
using ClassdbRegisterExtensionClassMethod = void (*)(
        ClassLibraryPtr p_library, ConstStringNamePtr p_class_name, const ClassMethodInfo *p_method_info);
using ClassdbRegisterExtensionClassIntegerConstant = void (*)(ClassLibraryPtr p_library,
        ConstStringNamePtr p_class_name, ConstStringNamePtr p_enum_name, ConstStringNamePtr p_constant_name,
        Int p_constant_value, Bool p_is_bitfield);
using ClassdbRegisterExtensionClassProperty = void (*)(ClassLibraryPtr p_library, ConstStringNamePtr p_class_name,
        const PropertyInfo *p_info, ConstStringNamePtr p_setter, ConstStringNamePtr p_getter);
using ClassdbUnregisterExtensionClass = void (*)(ClassLibraryPtr p_library, ConstStringNamePtr p_class_name);
using EditorHelpLoadXmlFromUtf8CharsAndLen = void (*)(const char *p_data, Int p_size);
using PackedByteArrayOperatorIndex = uint8_t *(*)(TypePtr p_self, Int p_index);
using ObjectGetInstanceId = ObjectInstanceId (*)(ConstObjectPtr p_object);
using CallableCustomCreate2 = void (*)(TypePtr r_callable, CallableCustomInfo2 *p_callable_custom_info);
using FileAccessStoreBuffer = void (*)(ObjectPtr p_instance, const uint8_t *p_src, uint64_t p_length);
using FileAccessGetBuffer = uint64_t (*)(ConstObjectPtr p_instance, uint8_t *p_dst, uint64_t p_length);

// Every interface function the library loads, as X(name, type). The loader and
// the fake engine both expand this list, so the two can't disagree on names.
#define SORVIC_GDE_INTERFACE_FUNCTIONS(X)                                                                              \
	X(get_godot_version2, GetGodotVersion2)                                                                            \
	X(print_error, PrintError)                                                                                         \
	X(print_warning, PrintWarning)                                                                                     \
	X(variant_new_nil, VariantNewNil)                                                                                  \
	X(variant_destroy, VariantDestroy)                                                                                 \
	X(variant_stringify, VariantStringify)                                                                             \
	X(variant_get_type, VariantGetType)                                                                                \
	X(variant_get_object_instance_id, VariantGetObjectInstanceId)                                                      \
	X(get_variant_from_type_constructor, GetVariantFromTypeConstructor)                                                \
	X(get_variant_to_type_constructor, GetVariantToTypeConstructor)                                                    \
	X(variant_get_ptr_internal_getter, VariantGetPtrInternalGetter)                                                    \
	X(variant_get_ptr_builtin_method, VariantGetPtrBuiltinMethod)                                                      \
	X(variant_get_ptr_constructor, VariantGetPtrConstructor)                                                           \
	X(variant_get_ptr_destructor, VariantGetPtrDestructor)                                                             \
	X(variant_get_ptr_utility_function, VariantGetPtrUtilityFunction)                                                  \
	X(string_new_with_utf8_chars_and_len2, StringNewWithUtf8CharsAndLen2)                                              \
	X(string_to_utf8_chars, StringToUtf8Chars)                                                                         \
	X(string_name_new_with_utf8_chars_and_len, StringNameNewWithUtf8CharsAndLen)                                       \
	X(array_operator_index_const, ArrayOperatorIndexConst)                                                             \
	X(dictionary_operator_index_const, DictionaryOperatorIndexConst)                                                   \
	X(object_method_bind_ptrcall, ObjectMethodBindPtrcall)                                                             \
	X(object_destroy, ObjectDestroy)                                                                                   \
	X(global_get_singleton, GlobalGetSingleton)                                                                        \
	X(object_set_instance, ObjectSetInstance)                                                                          \
	X(object_cast_to, ObjectCastTo)                                                                                    \
	X(object_get_instance_from_id, ObjectGetInstanceFromId)                                                            \
	X(ref_set_object, RefSetObject)                                                                                    \
	X(classdb_construct_object2, ClassdbConstructObject2)                                                              \
	X(classdb_get_method_bind, ClassdbGetMethodBind)                                                                   \
	X(classdb_get_class_tag, ClassdbGetClassTag)                                                                       \
	X(classdb_register_extension_class5, ClassdbRegisterExtensionClass5)                                               \
	X(classdb_register_extension_class_method, ClassdbRegisterExtensionClassMethod)                                    \
	X(classdb_register_extension_class_integer_constant, ClassdbRegisterExtensionClassIntegerConstant)                 \
	X(classdb_register_extension_class_property, ClassdbRegisterExtensionClassProperty)                                \
	X(classdb_unregister_extension_class, ClassdbUnregisterExtensionClass)                                             \
	X(editor_help_load_xml_from_utf8_chars_and_len, EditorHelpLoadXmlFromUtf8CharsAndLen)                              \
	X(packed_byte_array_operator_index, PackedByteArrayOperatorIndex)                                                  \
	X(string_new_with_latin1_chars_and_len, StringNewWithLatin1CharsAndLen)                                            \
	X(string_to_utf32_chars, StringToUtf32Chars)                                                                       \
	X(string_operator_index_const, StringOperatorIndexConst)                                                           \
	X(string_operator_index, StringOperatorIndex)                                                                      \
	X(string_resize, StringResize)                                                                                     \
	X(object_get_instance_id, ObjectGetInstanceId)                                                                     \
	X(callable_custom_create2, CallableCustomCreate2)                                                                  \
	X(file_access_store_buffer, FileAccessStoreBuffer)                                                                 \
	X(file_access_get_buffer, FileAccessGetBuffer)

} // namespace gde
