// The extension interface functions, looked up by name through get_proc_address.
// Each is checked against the library's own declaration of its type (interface.h).
#include "state.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace fake::detail {
namespace {

// The code below the check reads p directly, so this relies on fault not returning. The interface
// functions here that take a StringName go through it, with their own name as where, so a null
// pointer is reported against the call that passed it.
std::string name_arg(const void *p, const char *where) {
	if (p == nullptr) {
		fault(std::string("null StringName passed to ") + where);
	}
	return name_utf8(p);
}

// Builds the Message shared by print_error and print_warning. A std::string must not be built from
// a null pointer, so null text becomes an empty string. from_library marks the message as sent by
// the library through the interface.
void record_message(bool error, const char *description, const char *function, const char *file, int32_t line,
        gde::Bool editor_notify) {
	Message m;
	m.description = description != nullptr ? description : "";
	m.function = function != nullptr ? function : "";
	m.file = file != nullptr ? file : "";
	m.line = line;
	m.editor_notify = editor_notify != 0;
	m.from_library = true;
	state().output(error ? Output::error : Output::warning, std::move(m));
}

// ---- Version, output

} // namespace

// Loggers see the message first, even when output is being discarded. After that it is either
// counted as discarded or written to the stream and stored, and the hook, if set, runs last on
// both paths.
void State::output(Output kind, Message message) {
	if (kind == Output::print) {
		log_message_to_loggers(message.description + "\n", false);
	} else {
		// The last argument separates the two kinds for the loggers: 0 for an error, 1 for a
		// warning.
		log_error_to_loggers(message, "", kind == Output::error ? 0 : 1);
	}
	// Loaded once, so the null tests and the calls below see the same hook even if another thread
	// swaps it in between.
	const OutputHook *run = hook.load();
	// A discarded message leaves no trace in console, errors or warnings; the counter records that
	// it happened. Relaxed order is enough because neither atomic is used to publish other data
	// here.
	if (discard_output.load(std::memory_order_relaxed)) {
		discarded.fetch_add(1, std::memory_order_relaxed);
		if (run != nullptr) {
			(*run)(kind, message);
		}
		return;
	}
	{
		// Covers both the stream and the list, so messages from several threads do not interleave
		// and the stored order matches the printed one. The scope ends before the hook runs, so a
		// hook may itself produce output or take output_mutex without deadlocking.
		std::lock_guard lock(output_mutex);
		if (kind == Output::print) {
			std::cout << message.description << "\n";
			console.push_back(message.description);
		} else {
			std::cerr << (kind == Output::error ? "ERROR: " : "WARNING: ") << message.description
			          << "\n   at: " << message.function << " (" << message.file << ":" << message.line << ")\n";
			(kind == Output::error ? errors : warnings).push_back(message);
		}
	}
	if (run != nullptr) {
		(*run)(kind, message);
	}
}

namespace {

void get_godot_version2(gde::GodotVersion2 *r_version) {
	State &s = state();
	const Version &v = s.options.version;
	r_version->major = v.major;
	r_version->minor = v.minor;
	r_version->patch = v.patch;
	// One byte each for minor and patch below major: version 4.3.1 gives 0x040301, which is
	// 262913. Minor and patch must stay below 256 or they would spill into the next field.
	r_version->hex = (v.major << 16) | (v.minor << 8) | v.patch;
	r_version->status = "stable";
	r_version->build = "custom_build";
	r_version->hash = "0000000000000000000000000000000000000000";
	r_version->timestamp = 0;
	// Points into the State's own string instead of a copy, so the caller may read it as long as
	// version_string is neither changed nor destroyed. The other text fields are literals and have
	// no such limit.
	r_version->string = s.version_string.c_str();
}

void print_error(
        const char *description, const char *function, const char *file, int32_t line, gde::Bool editor_notify) {
	record_message(true, description, function, file, line, editor_notify);
}

void print_warning(
        const char *description, const char *function, const char *file, int32_t line, gde::Bool editor_notify) {
	record_message(false, description, function, file, line, editor_notify);
}

// ---- Variant

void variant_new_copy(gde::VariantPtr r_dest, gde::ConstVariantPtr p_src) {
	// The source alone is checked, because r_dest is storage about to be constructed and has no
	// valid contents yet.
	check_var(p_src, "variant_new_copy");
	var_copy(static_cast<Var *>(r_dest), static_cast<const Var *>(p_src));
}

void variant_new_nil(gde::VariantPtr r_dest) {
	var_nil(static_cast<Var *>(r_dest));
}

void variant_destroy(gde::VariantPtr p_self) {
	var_destroy(static_cast<Var *>(p_self));
}

void variant_stringify(gde::ConstVariantPtr p_self, gde::StringPtr r_ret) {
	check_var(p_self, "variant_stringify");
	// string_new_u32 constructs a String in r_ret, so the slot must not already hold a live one;
	// the builtin methods further down use string_assign for the opposite case.
	string_new_u32(r_ret, var_stringify(static_cast<const Var *>(p_self)));
}

gde::VariantType variant_get_type(gde::ConstVariantPtr p_self) {
	check_var(p_self, "variant_get_type");
	return static_cast<gde::VariantType>(static_cast<const Var *>(p_self)->type);
}

gde::ObjectInstanceId variant_get_object_instance_id(gde::ConstVariantPtr p_self) {
	check_var(p_self, "variant_get_object_instance_id");
	const auto *v = static_cast<const Var *>(p_self);
	// The type is tested first because the data of other types is not an object id. Such Variants
	// answer 0.
	return v->type == gde::TYPE_OBJECT ? var_id(v) : 0;
}

// Variant from a typed value (r_dest uninitialised).
void from_bool(gde::VariantPtr r, gde::TypePtr p) {
	// A bool crosses the interface as one byte. Comparing with 0 turns every nonzero byte into
	// true.
	var_from_bool(static_cast<Var *>(r), *static_cast<const uint8_t *>(p) != 0);
}
void from_int(gde::VariantPtr r, gde::TypePtr p) {
	var_from_int(static_cast<Var *>(r), *static_cast<const int64_t *>(p));
}
void from_float(gde::VariantPtr r, gde::TypePtr p) {
	var_from_float(static_cast<Var *>(r), *static_cast<const double *>(p));
}
// The storage is uninitialised, so var_nil first brings the whole Var into a known state. Then the
// type tag is set and the payload is copy-constructed straight into data. The other from_
// functions that copy a handle follow the same three steps.
void from_string(gde::VariantPtr r, gde::TypePtr p) {
	Var *v = static_cast<Var *>(r);
	var_nil(v);
	v->type = gde::TYPE_STRING;
	string_copy(v->data, p);
}
void from_string_name(gde::VariantPtr r, gde::TypePtr p) {
	Var *v = static_cast<Var *>(r);
	var_nil(v);
	v->type = gde::TYPE_STRING_NAME;
	name_copy(v->data, p);
}
// Vector2 components are single precision, while a FLOAT travels as a double in from_float.
// Reading these as doubles would run past the end of the value.
void from_vector2(gde::VariantPtr r, gde::TypePtr p) {
	const auto *xy = static_cast<const float *>(p);
	var_from_vector2(static_cast<Var *>(r), xy[0], xy[1]);
}
void from_object(gde::VariantPtr r, gde::TypePtr p) {
	// p is the address of a slot holding the object pointer, not the object itself, so it takes
	// one extra dereference.
	var_from_object(static_cast<Var *>(r), *static_cast<Object *const *>(p));
}
void from_dictionary(gde::VariantPtr r, gde::TypePtr p) {
	Var *v = static_cast<Var *>(r);
	var_nil(v);
	v->type = gde::TYPE_DICTIONARY;
	dict_copy(v->data, p);
}
void from_array(gde::VariantPtr r, gde::TypePtr p) {
	Var *v = static_cast<Var *>(r);
	var_nil(v);
	v->type = gde::TYPE_ARRAY;
	array_copy(v->data, p);
}

void from_packed_byte_array(gde::VariantPtr r, gde::TypePtr p) {
	Var *v = static_cast<Var *>(r);
	var_nil(v);
	v->type = gde::TYPE_PACKED_BYTE_ARRAY;
	packed_bytes_copy(v->data, p);
}

// Two kinds of failure are kept apart. NIL and VARIANT_MAX are reported as an engine error and
// give null, while a type that this fake has no constructor for ends in a fault, so a test that
// needs one stops with a clear message.
gde::VariantFromTypeConstructorFunc get_variant_from_type_constructor(gde::VariantType type) {
	switch (type) {
		case gde::TYPE_BOOL:
			return from_bool;
		case gde::TYPE_INT:
			return from_int;
		case gde::TYPE_FLOAT:
			return from_float;
		case gde::TYPE_STRING:
			return from_string;
		case gde::TYPE_STRING_NAME:
			return from_string_name;
		case gde::TYPE_VECTOR2:
			return from_vector2;
		case gde::TYPE_OBJECT:
			return from_object;
		case gde::TYPE_DICTIONARY:
			return from_dictionary;
		case gde::TYPE_ARRAY:
			return from_array;
		case gde::TYPE_PACKED_BYTE_ARRAY:
			return from_packed_byte_array;
		case gde::TYPE_NIL:
		case gde::TYPE_VARIANT_MAX:
			state().engine_error("Getting Variant conversion function with invalid type",
			        "gdextension_get_variant_from_type_constructor");
			return nullptr;
		default:
			fault("the fake engine has no Variant constructor for type " + std::to_string(type));
	}
}

// Typed value from a Variant (r_dest uninitialised), with the engine's conversions.
void to_bool(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to bool conversion");
	*static_cast<uint8_t *>(r) = var_to_bool(static_cast<const Var *>(p)) ? 1 : 0;
}
void to_int(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to int conversion");
	*static_cast<int64_t *>(r) = var_to_int(static_cast<const Var *>(p));
}
void to_float(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to float conversion");
	*static_cast<double *>(r) = var_to_float(static_cast<const Var *>(p));
}
// Accepts a Variant of any type, since it takes the stringified form. to_string_name below is
// stricter and converts just the two text types.
void to_string(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to String conversion");
	string_new_u32(r, var_stringify(static_cast<const Var *>(p)));
}
void to_string_name(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to StringName conversion");
	const auto *v = static_cast<const Var *>(p);
	if (v->type == gde::TYPE_STRING || v->type == gde::TYPE_STRING_NAME) {
		name_new(r, encode_utf8(var_stringify(v)));
	} else {
		// A name is constructed even when the type does not match, because the caller's slot is
		// uninitialised and will later be destroyed as a StringName.
		name_new(r, "");
	}
}
void to_vector2(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to Vector2 conversion");
	const auto *v = static_cast<const Var *>(p);
	auto *xy = static_cast<float *>(r);
	if (v->type == gde::TYPE_VECTOR2) {
		// Copies the two floats out of the Variant's raw data bytes with memcpy, which avoids
		// treating that storage as a float array.
		std::memcpy(xy, v->data, 2 * sizeof(float));
	} else {
		xy[0] = xy[1] = 0.0f;
	}
}
// Writes a plain object pointer into the slot, the form from_object reads back.
void to_object(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to Object conversion");
	*static_cast<Object **>(r) = var_object(static_cast<const Var *>(p));
}
// A matching Variant gives a dict_copy of its handle, any other type a new empty Dictionary.
// Either way r ends up constructed, so the caller can destroy it without asking which case
// occurred. to_array works the same way.
void to_dictionary(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to Dictionary conversion");
	const auto *v = static_cast<const Var *>(p);
	if (v->type == gde::TYPE_DICTIONARY) {
		dict_copy(r, v->data);
	} else {
		dict_new(r);
	}
}
void to_array(gde::TypePtr r, gde::VariantPtr p) {
	check_var(p, "a Variant to Array conversion");
	const auto *v = static_cast<const Var *>(p);
	if (v->type == gde::TYPE_ARRAY) {
		array_copy(r, v->data);
	} else {
		array_new(r);
	}
}

// The engine's getters read the value in place and check nothing; the fake
// has the one for String, and faults where the engine would read garbage.
void *string_in_variant(gde::VariantPtr p) {
	check_var(p, "a Variant's internal String");
	auto *v = static_cast<Var *>(p);
	if (v->type != gde::TYPE_STRING) {
		fault("the internal String of a Variant of type " + std::to_string(v->type));
	}
	return v->data;
}

// The type is checked here, when the getter is looked up, and the Variant's own type again in
// string_in_variant on each call, since a getter for Strings can still be handed another Variant.
gde::VariantGetInternalPtrFunc variant_get_ptr_internal_getter(gde::VariantType type) {
	if (type != gde::TYPE_STRING) {
		fault("the fake engine has no internal getter for type " + std::to_string(type));
	}
	return string_in_variant;
}

// Mirrors get_variant_from_type_constructor, case for case. A type added to one switch usually
// needs its counterpart here, or values can travel in one direction only.
gde::TypeFromVariantConstructorFunc get_variant_to_type_constructor(gde::VariantType type) {
	switch (type) {
		case gde::TYPE_BOOL:
			return to_bool;
		case gde::TYPE_INT:
			return to_int;
		case gde::TYPE_FLOAT:
			return to_float;
		case gde::TYPE_STRING:
			return to_string;
		case gde::TYPE_STRING_NAME:
			return to_string_name;
		case gde::TYPE_VECTOR2:
			return to_vector2;
		case gde::TYPE_OBJECT:
			return to_object;
		case gde::TYPE_DICTIONARY:
			return to_dictionary;
		case gde::TYPE_ARRAY:
			return to_array;
		case gde::TYPE_NIL:
		case gde::TYPE_VARIANT_MAX:
			state().engine_error("Getting Variant conversion function with invalid type",
			        "gdextension_get_variant_to_type_constructor");
			return nullptr;
		default:
			fault("the fake engine has no Variant conversion for type " + std::to_string(type));
	}
}

// ---- Builtin methods (ptrcall form; the return slot holds a constructed value)

void string_to_pascal_case(gde::TypePtr base, const gde::ConstTypePtr *, gde::TypePtr r_return, int) {
	string_assign(r_return, to_pascal_case(string_u32(base)));
}

// Collects the keys in a temporary Array, in the order in which the dictionary stores its items,
// and then assigns that to the return slot. An empty dictionary gives an empty Array.
void dictionary_keys(gde::TypePtr base, const gde::ConstTypePtr *, gde::TypePtr r_return, int) {
	// One pointer-sized slot serves as the Array's storage; array_new constructs into its address,
	// which is why &keys is passed around and not keys.
	void *keys = nullptr;
	array_new(&keys);
	for (const auto &kv : dict_data(base).items) {
		Var copy;
		// var_copy gives the array a value of its own, independent of the dictionary's key. No
		// var_destroy follows the push_back, because what copy holds then belongs to the array's
		// element.
		var_copy(&copy, &kv.first);
		array_data(&keys).items.push_back(copy);
	}
	array_assign(r_return, &keys);
	// After the assignment the return slot has its own hold on the contents, so the local handle
	// must be given up here or the array would leak.
	array_destroy(&keys);
}

// Sizes are returned as 64-bit integers, the width of a Variant int, whatever size_t is on the
// platform.
void dictionary_size(gde::TypePtr base, const gde::ConstTypePtr *, gde::TypePtr r_return, int) {
	*static_cast<int64_t *>(r_return) = static_cast<int64_t>(dict_data(base).items.size());
}

// Variant arguments by pointer; the bool result says the dictionary took the pair.
void dictionary_set(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr r_return, int count) {
	// Count is compared first and args before its elements, so nothing is read from an array that
	// is absent or too short.
	if (count != 2 || args == nullptr || args[0] == nullptr || args[1] == nullptr) {
		fault("Dictionary.set needs its key and value");
	}
	check_var(args[0], "the key of Dictionary.set");
	check_var(args[1], "the value of Dictionary.set");
	dict_set(base, *static_cast<const Var *>(args[0]), *static_cast<const Var *>(args[1]));
	// The return slot is optional here, for callers that pass null to ignore the result. When
	// present it is a single byte, like every bool in this interface.
	if (r_return != nullptr) {
		*static_cast<uint8_t *>(r_return) = 1;
	}
}

void array_size(gde::TypePtr base, const gde::ConstTypePtr *, gde::TypePtr r_return, int) {
	*static_cast<int64_t *>(r_return) = static_cast<int64_t>(array_data(base).items.size());
}

// Type and name together identify a method: "size" is listed for both Dictionary and Array, even
// with the same hash, and the type alone decides between dictionary_size and array_size.
struct BuiltinEntry {
	gde::VariantType type;
	const char *name;
	int64_t hash;
	gde::PtrBuiltInMethod fn;
};

// Hashes as extension_api.json gives them.
const BuiltinEntry builtin_methods[] = {
        {gde::TYPE_STRING, "to_pascal_case", 3942272618, string_to_pascal_case},
        {gde::TYPE_DICTIONARY, "keys", 4144163970, dictionary_keys},
        {gde::TYPE_DICTIONARY, "size", 3173160232, dictionary_size},
        {gde::TYPE_DICTIONARY, "set", 2175348267, dictionary_set},
        {gde::TYPE_ARRAY, "size", 3173160232, array_size},
        {gde::TYPE_PACKED_BYTE_ARRAY, "resize", 848867239, packed_byte_array_resize},
        {gde::TYPE_ARRAY, "push_back", 3316032543, array_push_back},
        {gde::TYPE_CALLABLE, "call_deferred", 3286317445, callable_call_deferred},
};

// Scans the table for type and name, then compares the hash. A known method asked for with another
// hash is treated like an unknown one: both report the same error and return null, so the caller
// has to test the result.
gde::PtrBuiltInMethod variant_get_ptr_builtin_method(
        gde::VariantType type, gde::ConstStringNamePtr p_method, gde::Int hash) {
	const std::string method = name_arg(p_method, "variant_get_ptr_builtin_method");
	for (const BuiltinEntry &e : builtin_methods) {
		if (e.type == type && method == e.name) {
			if (e.hash != hash) {
				// The table has one entry per type and name, so no later entry could match and the
				// search can stop at a wrong hash.
				break;
			}
			return e.fn;
		}
	}
	state().engine_error(
	        "Error getting method " + method + ", hash mismatch.", "gdextension_variant_get_ptr_builtin_method");
	return nullptr;
}

// Default (0) and copy (1) constructors into uninitialised storage.
void construct_string(gde::TypePtr p, const gde::ConstTypePtr *) {
	string_new(p, "");
}
// args[0] is the address of the source value. The default constructors above and below ignore
// args, so those may be called with null.
void construct_string_copy(gde::TypePtr p, const gde::ConstTypePtr *args) {
	string_copy(p, args[0]);
}
void construct_string_name(gde::TypePtr p, const gde::ConstTypePtr *) {
	name_new(p, "");
}
void construct_dictionary(gde::TypePtr p, const gde::ConstTypePtr *) {
	dict_new(p);
}
void construct_dictionary_copy(gde::TypePtr p, const gde::ConstTypePtr *args) {
	dict_copy(p, args[0]);
}
void construct_array(gde::TypePtr p, const gde::ConstTypePtr *) {
	array_new(p);
}
void construct_array_copy(gde::TypePtr p, const gde::ConstTypePtr *args) {
	array_copy(p, args[0]);
}
void construct_packed_bytes(gde::TypePtr p, const gde::ConstTypePtr *) {
	packed_bytes_new(p);
}

// Index 0 asks for the default constructor and 1 for the copy constructor. The returned function
// builds into raw storage, so its result must later go through the matching function from
// variant_get_ptr_destructor.
gde::PtrConstructor variant_get_ptr_constructor(gde::VariantType type, int32_t constructor) {
	const bool copy = constructor == 1;
	if (constructor == 0 || copy) {
		switch (type) {
			case gde::TYPE_STRING:
				return copy ? construct_string_copy : construct_string;
			case gde::TYPE_STRING_NAME:
				if (!copy) {
					return construct_string_name;
				}
				// There is no copy constructor here for this type, so the request falls out of the
				// switch to the error below: StringName with index 1 reports "Index p_constructor
				// = 1 is out of bounds." and gives null.
				break;
			case gde::TYPE_DICTIONARY:
				return copy ? construct_dictionary_copy : construct_dictionary;
			case gde::TYPE_ARRAY:
				return copy ? construct_array_copy : construct_array;
			case gde::TYPE_PACKED_BYTE_ARRAY:
				if (!copy) {
					return construct_packed_bytes;
				}
				break;
			default:
				break;
		}
	}
	state().engine_error("Index p_constructor = " + std::to_string(constructor) + " is out of bounds.",
	        "Variant::get_ptr_constructor");
	return nullptr;
}

void destroy_string(gde::TypePtr p) {
	string_destroy(p);
}
void destroy_string_name(gde::TypePtr p) {
	name_destroy(p);
}
void destroy_dictionary(gde::TypePtr p) {
	dict_destroy(p);
}
void destroy_array(gde::TypePtr p) {
	array_destroy(p);
}
void destroy_packed_bytes(gde::TypePtr p) {
	packed_bytes_destroy(p);
}
void destroy_callable(gde::TypePtr p) {
	callable_destroy(p);
}

// Null is an ordinary answer here and raises no engine error, unlike the constructor lookup. A
// caller has to read it as nothing to destroy: TYPE_INT, for one, ends in the default case.
gde::PtrDestructor variant_get_ptr_destructor(gde::VariantType type) {
	switch (type) {
		case gde::TYPE_STRING:
			return destroy_string;
		case gde::TYPE_STRING_NAME:
			return destroy_string_name;
		case gde::TYPE_DICTIONARY:
			return destroy_dictionary;
		case gde::TYPE_ARRAY:
			return destroy_array;
		case gde::TYPE_PACKED_BYTE_ARRAY:
			return destroy_packed_bytes;
		case gde::TYPE_CALLABLE:
			return destroy_callable;
		default:
			return nullptr; // types without a destructor, as in the engine
	}
}

// ---- Utility functions

void utility_print(gde::TypePtr, const gde::ConstTypePtr *args, int count) {
	std::u32string line;
	for (int i = 0; i < count; ++i) {
		check_var(args[i], "print");
		line += var_stringify(static_cast<const Var *>(args[i]));
	}
	Message m;
	// The text is joined as UTF-32 and encoded once at the end, since Message holds UTF-8.
	m.description = encode_utf8(line);
	m.from_library = true;
	state().output(Output::print, std::move(m));
}

gde::PtrUtilityFunction variant_get_ptr_utility_function(gde::ConstStringNamePtr p_function, gde::Int hash) {
	const std::string function = name_arg(p_function, "variant_get_ptr_utility_function");
	// Name and hash must both match. A wrong hash for print and a name not known here take the
	// same path: an engine error and null.
	if (function == "print" && hash == 2648703342) {
		return utility_print;
	}
	state().engine_error("Error getting utility function " + function + ", hash mismatch.",
	        "gdextension_variant_get_ptr_utility_function");
	return nullptr;
}

// ---- Strings

gde::Int string_new_with_utf8_chars_and_len2(gde::StringPtr r_dest, const char *contents, gde::Int size) {
	bool valid = true;
	std::u32string text = decode_utf8(contents, size, &valid);
	string_new_u32(r_dest, std::move(text));
	if (!valid) {
		state().engine_error("Unicode parsing error", "String::append_utf8");
		return 30; // ERR_INVALID_DATA
	}
	return 0;
}

// Returns the full UTF-8 length in bytes however much was copied, so a caller can pass a null
// buffer to measure first and then call again. No NUL is written. With "héllo" and a limit of 3,
// it copies the bytes of "hé" and returns 6; a limit of 2 would cut the é in half.
gde::Int string_to_utf8_chars(gde::ConstStringPtr p_self, char *r_text, gde::Int max_write_length) {
	if (p_self == nullptr) {
		fault("null String passed to string_to_utf8_chars");
	}
	const std::string utf8 = string_utf8(p_self);
	const auto len = static_cast<gde::Int>(utf8.size());
	if (r_text != nullptr) {
		const gde::Int n = std::min(len, max_write_length);
		// A negative max_write_length makes n negative, and converting that to size_t would ask
		// memcpy for an enormous count. The test also skips the copy for an empty String.
		if (n > 0) {
			std::memcpy(r_text, utf8.data(), static_cast<size_t>(n));
		}
	}
	return len;
}

// As the engine's: each byte one code point, up to the size or the first NUL.
void string_new_with_latin1_chars_and_len(gde::StringPtr r_dest, const char *contents, gde::Int size) {
	// A null pointer counts as no text, and a negative size means the text is NUL-terminated. For
	// "abc", size 2 gives 2, size 10 stops at the NUL and gives 3, and size -1 also gives 3.
	const size_t length = contents == nullptr ? 0 : size < 0 ? std::strlen(contents) : strnlen(contents, size_t(size));
	std::u32string text;
	text.reserve(length);
	for (size_t i = 0; i < length; ++i) {
		// Going through unsigned char matters where char is signed: byte 0xE9 must become U+00E9,
		// and without the cast it would be sign-extended to a value far outside Unicode.
		text += char32_t(static_cast<unsigned char>(contents[i]));
	}
	string_new_u32(r_dest, std::move(text));
}

// Works like string_to_utf8_chars, but lengths and the limit count code points, not bytes, so
// "héllo" returns 5. No terminator is written here either.
gde::Int string_to_utf32_chars(gde::ConstStringPtr p_self, char32_t *r_text, gde::Int max_write_length) {
	if (p_self == nullptr) {
		fault("null String passed to string_to_utf32_chars");
	}
	const std::u32string &text = string_u32(p_self);
	const auto len = static_cast<gde::Int>(text.size());
	if (r_text != nullptr) {
		// Clamped at 0 so that a negative limit copies nothing. The return value still reports the
		// full length.
		std::copy_n(text.data(), std::max<gde::Int>(0, std::min(len, max_write_length)), r_text);
	}
	return len;
}

// A pointer into the String's own characters, valid while it lives; an index
// up to the length (its terminating NUL) is allowed, and an empty String has none.
const char32_t *string_operator_index_const(gde::ConstStringPtr p_self, gde::Int index) {
	if (p_self == nullptr) {
		fault("null String passed to string_operator_index_const");
	}
	// Must stay a reference: the returned pointer leads into this string, and a local copy would
	// be gone by the time the caller used it.
	const std::u32string &text = string_u32(p_self);
	// The upper bound is inclusive to allow the terminator, which std::u32string keeps right after
	// its last character. For "abc", index 3 points at the NUL and index 4 gives null.
	if (index < 0 || index > static_cast<gde::Int>(text.size())) {
		return nullptr;
	}
	return text.empty() ? nullptr : text.data() + index;
}

// As the engine's resize_uninitialized: the size counts the terminating NUL,
// which the caller writes. The new characters are left unset (here U+FFFD, so
// that one never written shows).
gde::Int string_resize(gde::StringPtr p_self, gde::Int size) {
	if (p_self == nullptr) {
		fault("null String passed to string_resize");
	}
	if (size < 0) {
		// Refused before the String is touched, so its contents stay as they were.
		return 31; // ERR_INVALID_PARAMETER
	}
	// Edits a copy and assigns it back, so a pointer obtained earlier from string_operator_index
	// has to be fetched again after a resize.
	std::u32string text = string_u32(p_self);
	// std::u32string keeps its own terminator, so one is taken off the size: 6 leaves room for 5
	// characters, while 1 and 0 both give an empty String. Existing characters up to the new
	// length are kept.
	text.resize(size > 0 ? size_t(size - 1) : 0, U'\uFFFD');
	string_assign(p_self, std::move(text));
	return 0;
}

// The writable form of string_operator_index_const; the String's own characters.
char32_t *string_operator_index(gde::StringPtr p_self, gde::Int index) {
	if (p_self == nullptr) {
		fault("null String passed to string_operator_index");
	}
	// Delegates so that both forms share one set of bounds rules, including null for an empty
	// String. The caller must test for null before writing.
	return const_cast<char32_t *>(string_operator_index_const(p_self, index));
}

void string_name_new_with_utf8_chars_and_len(gde::StringNamePtr r_dest, const char *contents, gde::Int size) {
	// The name holds the decoded text encoded again, not the caller's raw bytes. Passing null for
	// the validity flag means malformed input raises no error here, unlike in
	// string_new_with_utf8_chars_and_len2.
	name_new(r_dest, encode_utf8(decode_utf8(contents, size, nullptr)));
}

// ---- Collections

gde::VariantPtr array_operator_index_const(gde::ConstTypePtr p_self, gde::Int index) {
	ArrayData &a = array_data(p_self);
	if (index < 0 || index >= static_cast<gde::Int>(a.items.size())) {
		return nullptr;
	}
	return &a.items[static_cast<size_t>(index)];
}

// Searches the items one by one with var_key_equal and returns the stored value in place, owned by
// the dictionary. Despite the operator's name, a missing key is not inserted; it is reported as an
// error.
gde::VariantPtr dictionary_operator_index_const(gde::ConstTypePtr p_self, gde::ConstVariantPtr p_key) {
	check_var(p_key, "dictionary_operator_index_const");
	for (auto &kv : dict_data(p_self).items) {
		if (var_key_equal(kv.first, *static_cast<const Var *>(p_key))) {
			return &kv.second;
		}
	}
	state().engine_error("Bug: Dictionary::operator[] used when there was no value for the given key, please report.",
	        "Dictionary::operator[]");
	// Failed lookups share this one Var, so the caller gets a readable pointer and not null. It
	// belongs to this function and must not be destroyed by the caller.
	static Var empty{};
	return &empty;
}

// ---- Objects

void object_method_bind_ptrcall(
        gde::MethodBindPtr p_bind, gde::ObjectPtr p_instance, const gde::ConstTypePtr *args, gde::TypePtr r_ret) {
	State &s = state();
	const auto *bind = static_cast<const EngineBind *>(p_bind);
	{
		std::shared_lock lock(s.classes_mutex);
		// Looks the pointer up among the known binds before anything is read through it, so a
		// stale or foreign pointer ends in a fault and not in a read of random memory. The lock
		// covers just this lookup, because the call below may come back into functions that lock
		// classes_mutex exclusively.
		if (s.binds.count(bind) == 0) {
			fault("object_method_bind_ptrcall with an unknown method bind");
		}
	}
	// Stays null for a static method, and p_instance is then not looked at.
	Object *self = nullptr;
	if (!bind->is_static) {
		self = check_object(p_instance, ("object_method_bind_ptrcall of " + bind->name).c_str());
		// The native class is what counts: an object of an extension class is accepted when the
		// native class beneath it inherits the bind's owner.
		if (!self->native_class->inherits(bind->owner)) {
			fault(bind->owner->name + "." + bind->name + " called on an object of class " + self->cls()->name);
		}
	}
	bind->call(self, reinterpret_cast<const void *const *>(args), r_ret);
}

void object_destroy(gde::ObjectPtr p_o) {
	delete_object(check_object(p_o, "object_destroy"));
}

// The lock is confined to the search, so a failed lookup is reported without singletons_mutex
// held. The returned object is borrowed, not handed over.
gde::ObjectPtr global_get_singleton(gde::ConstStringNamePtr p_name) {
	const std::string name = name_arg(p_name, "global_get_singleton");
	State &s = state();
	{
		std::lock_guard lock(s.singletons_mutex);
		for (auto &[n, o] : s.singletons) {
			if (n == name) {
				return o;
			}
		}
	}
	s.engine_error("Failed to retrieve non-existent singleton '" + name + "'.", "Engine::get_singleton_object");
	return nullptr;
}

// Attaches the library's instance to an existing native object. An unknown class or a native one
// is an engine error and leaves the object untouched; both fields are set together once every
// check has passed.
void object_set_instance(gde::ObjectPtr p_o, gde::ConstStringNamePtr p_classname, gde::ClassInstancePtr p_instance) {
	Object *o = check_object(p_o, "object_set_instance");
	const std::string cls = name_arg(p_classname, "object_set_instance");
	State &s = state();
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr) {
		s.engine_error("Cannot get class '" + cls + "'.", "ClassDB::set_object_extension_instance");
		return;
	}
	if (!info->is_extension) {
		s.engine_error("Class '" + cls + "' has no native extension.", "ClassDB::set_object_extension_instance");
		return;
	}
	// The match must be exact, not just a common ancestor: the object has to have been created as
	// the very native class that the extension class rests on.
	if (info->native() != o->native_class) {
		fault("object_set_instance: class " + cls + " does not extend the object's class " + o->native_class->name);
	}
	o->extension = info;
	o->extension_instance = p_instance;
}

// The tag is the ClassInfo pointer handed out by classdb_get_class_tag. Since that is a native
// class, the answer concerns the native ancestry alone and says nothing about which extension
// class the object has. A null object gives null, as a failed cast does.
gde::ObjectPtr object_cast_to(gde::ConstObjectPtr p_object, void *p_class_tag) {
	if (p_object == nullptr) {
		return nullptr;
	}
	Object *o = check_object(p_object, "object_cast_to");
	return o->native_class->inherits(static_cast<const ClassInfo *>(p_class_tag)) ? o : nullptr;
}

// Searches the live objects, so an id whose object has been deleted gives null, where an old
// pointer could not be tested. The lock ends on return and does not keep the object alive.
gde::ObjectPtr object_get_instance_from_id(gde::ObjectInstanceId id) {
	State &s = state();
	std::lock_guard lock(s.objects_mutex);
	for (const Object *o : s.objects) {
		if (o->id == id) {
			return const_cast<Object *>(o);
		}
	}
	return nullptr;
}

// A Ref's storage is a slot holding the object pointer, so a null Ref pointer and an empty Ref
// both come back as null.
gde::ObjectPtr ref_get_object(gde::ConstRefPtr p_ref) {
	if (p_ref == nullptr) {
		return nullptr;
	}
	return *static_cast<Object *const *>(p_ref);
}

void ref_set_object(gde::RefPtr p_ref, gde::ObjectPtr p_object) {
	// A null Ref is an engine error here, though ref_get_object accepts one quietly, because there
	// is no slot to store into. A null object is passed on to ref_assign.
	if (p_ref == nullptr) {
		state().engine_error("Parameter \"ref\" is null.", "gdextension_ref_set_object");
		return;
	}
	ref_assign(p_ref, static_cast<Object *>(p_object), true);
}

// ---- ClassDB

gde::ObjectPtr classdb_construct_object2(gde::ConstStringNamePtr p_classname) {
	const std::string cls = name_arg(p_classname, "classdb_construct_object2");
	State &s = state();
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr) {
		s.engine_error("Cannot get class '" + cls + "'.", "ClassDB::_instantiate_internal");
		return nullptr;
	}
	if (info->is_extension) {
		if (info->create_instance == nullptr) {
			s.engine_error(
			        "Class '" + cls + "' or its base class cannot be instantiated.", "ClassDB::_instantiate_internal");
			return nullptr;
		}
		return info->create_instance(info->class_userdata, 0);
	}
	if (!info->factory) {
		s.engine_error(
		        "Class '" + cls + "' or its base class cannot be instantiated.", "ClassDB::_instantiate_internal");
		return nullptr;
	}
	return info->factory();
}

// Walks from the named class up through its parents, so a method declared on a parent is found
// through a child. There are three outcomes: a bind with the right hash, a name that exists with
// other hashes, and no such name. The last two return null with different errors.
gde::MethodBindPtr classdb_get_method_bind(
        gde::ConstStringNamePtr p_classname, gde::ConstStringNamePtr p_methodname, gde::Int hash) {
	const std::string cls = name_arg(p_classname, "classdb_get_method_bind");
	const std::string method = name_arg(p_methodname, "classdb_get_method_bind");
	State &s = state();
	bool exists = false;
	const EngineBind *found = nullptr;
	// Hidden methods are keyed by the class asked for, not the one that declares the method.
	// Hiding a method on a child leaves it reachable through its parent's name. A hidden one looks
	// exactly like one that does not exist.
	if (s.options.hidden_binds.count({cls, method}) == 0) {
		std::shared_lock lock(s.classes_mutex);
		auto it = s.classes.find(cls);
		for (ClassInfo *c = it != s.classes.end() ? it->second.get() : nullptr; c != nullptr; c = c->parent) {
			auto b = c->binds.find(method);
			if (b != c->binds.end()) {
				// Recorded even when the hash differs, and the walk goes on, since a parent may
				// declare the same name with the wanted hash.
				exists = true;
				if (b->second->hash == hash) {
					found = b->second.get();
					break;
				}
			}
		}
	}
	if (found == nullptr && exists) {
		s.engine_error("Method '" + cls + "." + method +
		                       "' has changed and no compatibility fallback has been provided. Please open an issue.",
		        "gdextension_classdb_get_method_bind");
		return nullptr;
	}
	if (found == nullptr) {
		s.engine_error("Parameter \"mb\" is null.", "gdextension_classdb_get_method_bind");
	}
	return found;
}

void *classdb_get_class_tag(gde::ConstStringNamePtr p_classname) {
	const std::string cls = name_arg(p_classname, "classdb_get_class_tag");
	ClassInfo *info = state().find_class(cls);
	// For an extension class this is the native class beneath it, which is what object_cast_to
	// compares with. An unknown class gives null without an engine error.
	return info != nullptr ? info->native() : nullptr;
}

// Compares addresses: the library must pass back the very token it was given, and what the token
// contains is never read.
void check_library(gde::ClassLibraryPtr p_library, const char *where) {
	if (p_library != &state().library_token) {
		fault(std::string(where) + " called with a library pointer that is not the one the engine gave");
	}
}

// Copies the names and the hint into strings of its own, because the pointers in a PropertyInfo
// belong to the caller and need not outlive the registration call. The three pointers must be
// present, but the texts behind them may be empty.
ArgInfo copy_property_info(const gde::PropertyInfo &info, gde::ArgumentMetadata metadata, const char *where) {
	if (info.name == nullptr || info.class_name == nullptr || info.hint_string == nullptr) {
		fault(std::string(where) + ": a PropertyInfo with a null name, class_name or hint_string pointer");
	}
	ArgInfo a;
	a.type = info.type;
	a.name = name_utf8(info.name);
	a.class_name = name_utf8(info.class_name);
	a.hint = info.hint;
	a.hint_string = string_utf8(info.hint_string);
	a.usage = info.usage;
	a.metadata = metadata;
	return a;
}

// Accepts ASCII letters, digits and underscore, with no digit in front: "_Node2D" passes, while
// "2D", "my-class" and the empty string do not. Explicit ranges keep the result independent of the
// locale.
bool valid_identifier(const std::string &name) {
	if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
		return false;
	}
	for (char c : name) {
		if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
			return false;
		}
	}
	return true;
}

// Misuse of the interface faults, while a request the engine would refuse is an engine error and
// leaves the class table unchanged. The record is filled in completely before it is published, and
// the lock is dropped ahead of every error report.
void classdb_register_extension_class5(gde::ClassLibraryPtr p_library, gde::ConstStringNamePtr p_class_name,
        gde::ConstStringNamePtr p_parent_class_name, const gde::ClassCreationInfo5 *funcs) {
	check_library(p_library, "classdb_register_extension_class5");
	const std::string name = name_arg(p_class_name, "classdb_register_extension_class5");
	const std::string parent = name_arg(p_parent_class_name, "classdb_register_extension_class5");
	if (funcs == nullptr) {
		fault("classdb_register_extension_class5 without a creation record");
	}
	State &s = state();
	if (!valid_identifier(name)) {
		s.engine_error("Attempt to register extension class '" + name + "', which is not a valid class identifier.",
		        "GDExtension::_register_extension_class_internal");
		return;
	}
	// Held from the duplicate check to the insertion, so two threads cannot both find the name
	// free and register it.
	std::unique_lock lock(s.classes_mutex);
	if (s.classes.count(name) != 0) {
		lock.unlock();
		s.engine_error("Attempt to register extension class '" + name + "', which appears to be already registered.",
		        "GDExtension::_register_extension_class_internal");
		return;
	}
	auto pit = s.classes.find(parent);
	if (pit == s.classes.end()) {
		lock.unlock();
		s.engine_error("Attempt to register an extension class '" + name + "' using non-existing parent class '" +
		                       parent + "'.",
		        "GDExtension::_register_extension_class_internal");
		return;
	}
	auto info = std::make_unique<ClassInfo>();
	info->name = name;
	// A raw pointer to a record owned by the class table. The children count raised below is what
	// stops a parent from being unregistered while this pointer is in use.
	info->parent = pit->second.get();
	info->is_ref_counted = info->parent->is_ref_counted;
	info->is_extension = true;
	info->is_virtual = funcs->is_virtual != 0;
	info->is_abstract = funcs->is_abstract != 0;
	info->is_exposed = funcs->is_exposed != 0;
	info->is_runtime = funcs->is_runtime != 0;
	// An icon path that is null or empty counts as no icon.
	info->has_icon = funcs->icon_path != nullptr && !string_u32(funcs->icon_path).empty();
	info->create_instance = funcs->create_instance_func;
	info->free_instance = funcs->free_instance_func;
	info->get_virtual = funcs->get_virtual_func;
	if (funcs->get_virtual_call_data_func != nullptr || funcs->call_virtual_with_data_func != nullptr) {
		fault("the fake engine answers virtual methods only through get_virtual_func");
	}
	info->class_userdata = funcs->class_userdata;
	// A class that is not abstract needs a native class that can be constructed. With an extension
	// class as parent, the test looks through it to the native class beneath. The parent must
	// already be set for native() to find it.
	if (!info->is_abstract && !info->native()->factory) {
		lock.unlock();
		s.engine_error("Extension class '" + name + "' cannot extend native abstract class '" + parent + "'.",
		        "ClassDB::register_extension_class");
		return;
	}
	// Raised after the last check that can refuse the class, since a count left over from a failed
	// registration would block the parent from being unregistered. It must also come before the
	// move on the next line, which leaves info empty.
	++info->parent->children;
	s.classes[name] = std::move(info);
	s.extension_order.push_back(name);
}

// Shared by the method, constant and property registrations. A native class is refused just like
// an unknown one, as members can be added to extension classes only. It reports the error itself,
// so callers simply return on null.
ClassInfo *extension_class_for(const std::string &cls, const char *what, const std::string &member) {
	State &s = state();
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr || !info->is_extension) {
		s.engine_error(std::string("Attempt to register extension ") + what + " '" + member +
		                       "' for unexisting class '" + cls + "'.",
		        "GDExtension::_register_extension_class_member");
		return nullptr;
	}
	return info;
}

// Checks and copies the whole record first and takes the lock afterwards, for the duplicate check
// and the insertion. Malformed records fault; an unknown class or a repeated name is an engine
// error.
void classdb_register_extension_class_method(
        gde::ClassLibraryPtr p_library, gde::ConstStringNamePtr p_class_name, const gde::ClassMethodInfo *mi) {
	check_library(p_library, "classdb_register_extension_class_method");
	const std::string cls = name_arg(p_class_name, "classdb_register_extension_class_method");
	if (mi == nullptr) {
		fault("classdb_register_extension_class_method without a method record");
	}
	const std::string method = name_arg(mi->name, "classdb_register_extension_class_method");
	ClassInfo *info = extension_class_for(cls, "method", method);
	if (info == nullptr) {
		return;
	}
	ExtMethod m;
	m.name = method;
	m.userdata = mi->method_userdata;
	m.call = mi->call_func;
	m.ptrcall = mi->ptrcall_func;
	m.flags = mi->method_flags;
	m.has_return = mi->has_return_value != 0;
	// return_info is left at its defaults when nothing is returned, so has_return has to be
	// consulted before it is read.
	if (m.has_return) {
		if (mi->return_value_info == nullptr) {
			fault("method " + cls + "." + method + " has a return value but no return_value_info");
		}
		m.return_info = copy_property_info(*mi->return_value_info, mi->return_value_metadata, method.c_str());
	}
	// Null arrays are fine for a method without arguments; with a count above 0 both arrays are
	// needed, since the loop reads them in step.
	if (mi->argument_count > 0 && (mi->arguments_info == nullptr || mi->arguments_metadata == nullptr)) {
		fault("method " + cls + "." + method + " has arguments but no argument info or metadata arrays");
	}
	for (uint32_t i = 0; i < mi->argument_count; ++i) {
		m.args.push_back(copy_property_info(mi->arguments_info[i], mi->arguments_metadata[i], method.c_str()));
	}
	m.default_argument_count = mi->default_argument_count;
	if (m.default_argument_count > 0 && mi->default_arguments == nullptr) {
		fault("method " + cls + "." + method + " declares default arguments but passes none");
	}
	// The default values are checked as Variants but not copied; the record keeps just their
	// number.
	for (uint32_t i = 0; i < m.default_argument_count; ++i) {
		check_var(mi->default_arguments[i], "a default argument");
	}
	State &s = state();
	std::unique_lock lock(s.classes_mutex);
	// Methods are told apart by name alone, so a second one with different arguments is still
	// refused. The search covers this class's own list, not its parents'.
	for (const ExtMethod &existing : info->methods) {
		if (existing.name == method) {
			lock.unlock();
			s.engine_error("Method already bound '" + cls + "::" + method + "'.", "ClassDB::_bind_method_custom");
			return;
		}
	}
	info->methods.push_back(std::move(m));
}

void classdb_register_extension_class_integer_constant(gde::ClassLibraryPtr p_library,
        gde::ConstStringNamePtr p_class_name, gde::ConstStringNamePtr p_enum_name,
        gde::ConstStringNamePtr p_constant_name, gde::Int value, gde::Bool is_bitfield) {
	check_library(p_library, "classdb_register_extension_class_integer_constant");
	const std::string cls = name_arg(p_class_name, "classdb_register_extension_class_integer_constant");
	const std::string enum_name = name_arg(p_enum_name, "classdb_register_extension_class_integer_constant");
	const std::string name = name_arg(p_constant_name, "classdb_register_extension_class_integer_constant");
	ClassInfo *info = extension_class_for(cls, "constant", name);
	if (info == nullptr) {
		return;
	}
	State &s = state();
	std::unique_lock lock(s.classes_mutex);
	// The enum name plays no part in the comparison: two enums of one class cannot both have a
	// constant called RED.
	for (const ConstantRecord &c : info->constants) {
		if (c.name == name) {
			lock.unlock();
			s.engine_error("Condition \"type->constant_map.has(p_name)\" is true.", "ClassDB::bind_integer_constant");
			return;
		}
	}
	info->constants.push_back({enum_name, name, value, is_bitfield != 0});
}

// The accessors are looked up among the registered methods, so a class's methods have to be
// registered before the properties that use them. The property is stored after both accessors pass
// and its name proves new.
void classdb_register_extension_class_property(gde::ClassLibraryPtr p_library, gde::ConstStringNamePtr p_class_name,
        const gde::PropertyInfo *p_info, gde::ConstStringNamePtr p_setter, gde::ConstStringNamePtr p_getter) {
	check_library(p_library, "classdb_register_extension_class_property");
	const std::string cls = name_arg(p_class_name, "classdb_register_extension_class_property");
	const std::string setter = name_arg(p_setter, "classdb_register_extension_class_property");
	const std::string getter = name_arg(p_getter, "classdb_register_extension_class_property");
	if (p_info == nullptr) {
		fault("classdb_register_extension_class_property without a PropertyInfo");
	}
	PropertyRecord prop;
	prop.info = copy_property_info(*p_info, gde::METADATA_NONE, "classdb_register_extension_class_property");
	prop.setter = setter;
	prop.getter = getter;
	ClassInfo *info = extension_class_for(cls, "class property", prop.info.name);
	if (info == nullptr) {
		return;
	}
	State &s = state();
	const std::string where = "ClassDB::add_property";
	// An empty accessor name is accepted, which is how a property without a setter or getter is
	// declared. Otherwise the method must exist and take the expected number of arguments.
	auto check = [&](const std::string &accessor, size_t expected_args, const char *kind) {
		if (accessor.empty()) {
			return true;
		}
		const ExtMethod *m = info->find_method(accessor);
		if (m == nullptr) {
			s.engine_error("Invalid " + std::string(kind) + " '" + cls + "::" + accessor + "' for property '" +
			                       prop.info.name + "'.",
			        where.c_str());
			return false;
		}
		if (m->args.size() != expected_args) {
			s.engine_error("Invalid function for " + std::string(kind) + " '" + cls + "::" + accessor +
			                       "' for property '" + prop.info.name + "'.",
			        where.c_str());
			return false;
		}
		return true;
	};
	// A setter takes the new value as its one argument and a getter takes none. If the setter
	// fails, the getter is not checked, so one call reports at most one of them.
	if (!check(setter, 1, "setter") || !check(getter, 0, "getter")) {
		return;
	}
	std::unique_lock lock(s.classes_mutex);
	for (const PropertyRecord &p : info->properties) {
		if (p.info.name == prop.info.name) {
			lock.unlock();
			s.engine_error("Object '" + cls + "' already has property '" + prop.info.name + "'.", where.c_str());
			return;
		}
	}
	info->properties.push_back(std::move(prop));
}

// Classes must be unregistered with children before parents: if B extends A, asking for A first is
// an engine error and changes nothing. Native classes cannot be removed through this call.
void classdb_unregister_extension_class(gde::ClassLibraryPtr p_library, gde::ConstStringNamePtr p_class_name) {
	check_library(p_library, "classdb_unregister_extension_class");
	const std::string cls = name_arg(p_class_name, "classdb_unregister_extension_class");
	State &s = state();
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr || !info->is_extension) {
		s.engine_error("Attempt to unregister unexisting extension class '" + cls + "'.",
		        "GDExtension::_unregister_extension_class");
		return;
	}
	if (info->children > 0) {
		s.engine_error("Attempt to unregister class '" + cls + "' while other extension classes inherit from it.",
		        "GDExtension::_unregister_extension_class");
		return;
	}
	s.remove_class(cls);
}

void editor_help_load_xml_from_utf8_chars_and_len(const char *data, gde::Int size) {
	if (data == nullptr || size < 0) {
		fault("editor_help_load_xml_from_utf8_chars_and_len with no data");
	}
	State &s = state();
	// The documents are guarded by the same mutex as the console and error lists.
	std::lock_guard lock(s.output_mutex);
	// Copies exactly size bytes, so the data needs no terminator and may be released after the
	// call. A size of 0 with a valid pointer stores an empty document.
	s.docs.emplace_back(data, static_cast<size_t>(size));
}

// Functions of different types share one table by being cast to a common pointer type. The caller
// must cast the result back to the declared type of that name before calling it.
struct ProcEntry {
	const char *name;
	gde::InterfaceFunctionPtr fn;
};

// The static_cast pins each implementation to the library's declared type.
#define SORVIC_FAKE_PROC(name, type)                                                                                   \
	{#name, reinterpret_cast<gde::InterfaceFunctionPtr>(static_cast<gde::type>(&name))},
// The engine offers more than the library loads; these two serve the fake's own tests.
const ProcEntry proc_table[] = {SORVIC_GDE_INTERFACE_FUNCTIONS(SORVIC_FAKE_PROC)
                SORVIC_FAKE_PROC(variant_new_copy, VariantNewCopy) SORVIC_FAKE_PROC(ref_get_object, RefGetObject)};
#undef SORVIC_FAKE_PROC

} // namespace

// Names that are hidden by the options or not in the table give null without an engine error, so a
// test can present an engine that lacks a function by listing its name in hidden_functions.
gde::InterfaceFunctionPtr lookup_interface_function(const char *name) {
	State &s = state();
	const std::string n = name != nullptr ? name : "";
	// Recorded before the hidden check, so requested also shows the names that were refused or
	// unknown. A null name is recorded as an empty string.
	s.requested.push_back(n);
	if (s.options.hidden_functions.count(n) != 0) {
		return nullptr;
	}
	for (const ProcEntry &e : proc_table) {
		if (n == e.name) {
			return e.fn;
		}
	}
	return nullptr;
}

} // namespace fake::detail
