/*
 * Wraps the engine's String, StringName, packed byte array, Variant and Dictionary in C++ objects
 * that build the value in their own opaque storage and destroy it at scope end. Around them, free
 * functions read Variants and write into slots given by the caller. Constructors work on raw
 * storage, while the set_variant_ and assign_ functions destroy the old value first, so their
 * target must already hold a live one. Everything goes through the api and types tables, which
 * must be filled beforehand.
 */
#include "values.h"

#include <cstring>

namespace gde {

String::String() {
	api.string_new_with_utf8_chars_and_len2(opaque_, "", 0);
}

String::String(std::string_view utf8) {
	api.string_new_with_utf8_chars_and_len2(opaque_, utf8.data(), Int(utf8.size()));
}

String::~String() {
	types.string_destructor(opaque_);
}

std::string String::utf8() const {
	return to_utf8(opaque_);
}

std::string to_utf8(ConstStringPtr p) {
	// Each call converts the whole String, so short texts (nearly all of them)
	// are copied in one call and only longer ones take a second.
	char buffer[256];
	// The length returned is that of the whole text, even when the buffer took only part of it. A
	// text of 256 bytes just fits and is done; one of 300 drops the buffer's copy, and the second
	// call fills a string of that size.
	const Int length = api.string_to_utf8_chars(p, buffer, Int(sizeof(buffer)));
	if (length <= Int(sizeof(buffer))) {
		return std::string(buffer, size_t(length));
	}
	std::string text(size_t(length), '\0');
	api.string_to_utf8_chars(p, text.data(), length);
	return text;
}

void assign_string(StringPtr p, std::string_view utf8) {
	types.string_destructor(p);
	api.string_new_with_utf8_chars_and_len2(p, utf8.data(), Int(utf8.size()));
}

StringName::StringName(std::string_view utf8) {
	api.string_name_new_with_utf8_chars_and_len(opaque_, utf8.data(), Int(utf8.size()));
}

StringName::~StringName() {
	types.string_name_destructor(opaque_);
}

std::string string_name_to_utf8(ConstStringNamePtr p) {
	// Left as raw storage because the constructor below writes a whole Variant into it; the
	// destructor then frees that one.
	Variant holder(Uninitialized{});
	api.get_variant_from_type_constructor(TYPE_STRING_NAME)(holder.ptr(), const_cast<void *>(p));
	return stringify(holder.ptr());
}

PackedBytes::PackedBytes(std::string_view bytes) {
	// Built before the check for empty input, as the destructor destroys an array in either case.
	types.packed_byte_array_constructor(opaque_, nullptr);
	if (bytes.empty()) {
		return;
	}
	const Int size = Int(bytes.size());
	const ConstTypePtr args[] = {&size};
	Int resized = 0;
	builtin(BuiltinMethod::packed_byte_array_resize)(opaque_, args, &resized, 1);
	uint8_t *data = api.packed_byte_array_operator_index(opaque_, 0);
	if (data != nullptr) {
		std::memcpy(data, bytes.data(), bytes.size());
	}
}

PackedBytes::~PackedBytes() {
	types.packed_byte_array_destructor(opaque_);
}

Variant::Variant() {
	api.variant_new_nil(opaque_);
}

Variant::~Variant() {
	api.variant_destroy(opaque_);
}

void Variant::construct_object(VariantPtr dest, ObjectPtr object) {
	types.variant_from_object(dest, &object);
}

Dictionary::Dictionary() {
	types.dictionary_constructor(opaque_, nullptr);
}

Dictionary::~Dictionary() {
	types.dictionary_destructor(opaque_);
}

void Dictionary::set(std::string_view key, ConstVariantPtr value) {
	Variant key_variant;
	set_variant_string(key_variant.ptr(), key);
	const ConstTypePtr args[] = {key_variant.ptr(), value};
	// The engine's method returns a bool, so it needs a place to write one even though the result
	// is ignored.
	Bool unused = 0;
	builtin(BuiltinMethod::dictionary_set)(opaque_, args, &unused, 2);
}

void Dictionary::set_int(std::string_view key, int64_t value) {
	Variant value_variant;
	set_variant_int(value_variant.ptr(), value);
	set(key, value_variant.ptr());
}

void Dictionary::set_string(std::string_view key, std::string_view value) {
	Variant value_variant;
	set_variant_string(value_variant.ptr(), value);
	set(key, value_variant.ptr());
}

void assign_dictionary(TypePtr p, const Dictionary &value) {
	types.dictionary_destructor(p);
	// The copy shares its contents with value by reference count, so value may be destroyed
	// afterwards and p keeps them.
	const ConstTypePtr args[] = {value.ptr()};
	types.dictionary_copy_constructor(p, args);
}

VariantType variant_type(ConstVariantPtr v) {
	return api.variant_get_type(v);
}

// Doesn't check the type: the caller must know that v holds an int, as the argument holders do by
// switching on variant_type first.
int64_t variant_to_int(ConstVariantPtr v) {
	int64_t value = 0;
	types.int_from_variant(&value, const_cast<void *>(v));
	return value;
}

double variant_to_float(ConstVariantPtr v) {
	double value = 0;
	types.float_from_variant(&value, const_cast<void *>(v));
	return value;
}

bool variant_to_bool(ConstVariantPtr v) {
	Bool value = 0;
	types.bool_from_variant(&value, const_cast<void *>(v));
	return value != 0;
}

ObjectPtr variant_to_object(ConstVariantPtr v) {
	// Through the instance id, so a Variant still naming a freed object yields null.
	const ObjectInstanceId id = api.variant_get_object_instance_id(v);
	// Id 0 means that v names no object, so there is nothing to look up.
	return id == 0 ? nullptr : api.object_get_instance_from_id(id);
}

std::string stringify(ConstVariantPtr v) {
	String text(Uninitialized{});
	api.variant_stringify(v, text.ptr());
	return text.utf8();
}

void set_variant_int(VariantPtr r_ret, int64_t value) {
	api.variant_destroy(r_ret);
	types.variant_from_int(r_ret, &value);
}

void set_variant_bool(VariantPtr r_ret, bool value) {
	Bool byte = value ? 1 : 0;
	api.variant_destroy(r_ret);
	types.variant_from_bool(r_ret, &byte);
}

void set_variant_string(VariantPtr r_ret, std::string_view utf8) {
	String text(utf8);
	api.variant_destroy(r_ret);
	types.variant_from_string(r_ret, text.ptr());
}

void set_variant_dictionary(VariantPtr r_ret, const Dictionary &value) {
	api.variant_destroy(r_ret);
	types.variant_from_dictionary(r_ret, const_cast<void *>(value.ptr()));
}

void set_variant_object(VariantPtr r_ret, ObjectPtr object) {
	api.variant_destroy(r_ret);
	// construct_object overwrites its target without destroying it, hence the destroy before it.
	Variant::construct_object(r_ret, object);
}

} // namespace gde
