// RAII holders for the engine's opaque values. Each is built and destroyed only
// through the engine; none is copied bit by bit, so none is copyable or movable:
// they are built in place and handed around by reference.
#pragma once

#include "gdextension/core/api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gde {

// Storage that the engine fills: the holder's destructor assumes it was filled.
struct Uninitialized {};

struct KnownAscii {};

class String {
public:
	String();
	explicit String(std::string_view utf8);
	// Text its maker knows to be ASCII without NUL: copied as it is, without a look.
	String(std::string_view ascii, KnownAscii);
	explicit String(Uninitialized) {}
	String(const String &) = delete;
	String &operator=(const String &) = delete;
	~String();

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }
	std::string utf8() const;

private:
	alignas(8) unsigned char opaque_[STRING_SIZE];
};

// UTF-8 text of an engine String at `p`.
std::string to_utf8(ConstStringPtr p);

// The text of an engine String kept for later, or nothing; made in its place
// with assign(). A short text is kept as its characters, copied at once: the
// engine's count of a shared String is an atomic change each way, which costs
// more than the copy. A longer one is a counted copy: a String is never copied
// bit by bit, so a move of it copies through the engine and lets the source go.
class StringCopy {
public:
	static constexpr size_t SHORT_CHARACTERS = 32;

	StringCopy() = default;
	StringCopy(StringCopy &&other) noexcept;
	StringCopy &operator=(StringCopy &&other) noexcept;
	StringCopy(const StringCopy &) = delete;
	StringCopy &operator=(const StringCopy &) = delete;
	~StringCopy() { reset(); }

	void assign(ConstStringPtr source);
	bool has_value() const { return kept_ != Kept::none; }
	// The text as to_utf8() reads it from the String.
	std::string utf8() const;
	void reset();

private:
	enum class Kept : uint8_t { none, characters, counted };
	void take(StringCopy &other);
	void assign_counted(ConstStringPtr source);
	union {
		alignas(8) unsigned char opaque_[STRING_SIZE];
		char32_t characters_[SHORT_CHARACTERS];
	};
	uint8_t length_ = 0;
	Kept kept_ = Kept::none;
};
// Replaces the String constructed at `p` with `utf8` (a ptrcall return slot).
void assign_string(StringPtr p, std::string_view utf8);

class StringName {
public:
	explicit StringName(std::string_view utf8);
	explicit StringName(Uninitialized) {}
	StringName(const StringName &) = delete;
	StringName &operator=(const StringName &) = delete;
	~StringName();

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }

private:
	alignas(8) unsigned char opaque_[STRING_NAME_SIZE];
};

// The engine text of a StringName (through a String, as the engine converts it).
std::string string_name_to_utf8(ConstStringNamePtr p);

// A Dictionary built by the library (a result or an engine call argument).
class Dictionary {
public:
	Dictionary();
	Dictionary(const Dictionary &) = delete;
	Dictionary &operator=(const Dictionary &) = delete;
	~Dictionary();

	// Sets `key` (a String key) to `value`, as Dictionary.set does.
	void set(std::string_view key, ConstVariantPtr value);
	void set_int(std::string_view key, int64_t value);
	void set_string(std::string_view key, std::string_view value);

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }

private:
	alignas(8) unsigned char opaque_[DICTIONARY_SIZE];
};

// Replaces the Dictionary constructed at `p` with a copy of `value` (a ptrcall return slot).
void assign_dictionary(TypePtr p, const Dictionary &value);

class PackedBytes;

// An Array built by the library (an engine call argument) or filled by the
// engine (a ptrcall return slot).
class Array {
public:
	Array();
	Array(const Array &) = delete;
	Array &operator=(const Array &) = delete;
	~Array();

	void push_int(int64_t value);
	void push_string(std::string_view utf8);
	void push_array(const Array &value);
	void push_bytes(const PackedBytes &value);
	int64_t size() const;
	// The element at `index`, owned by the array.
	ConstVariantPtr at(int64_t index) const;

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }

private:
	void push(ConstVariantPtr value);
	alignas(8) unsigned char opaque_[ARRAY_SIZE];
};

class Variant {
public:
	Variant();
	explicit Variant(Uninitialized) {}
	// Takes a reference when the object is reference counted, as the engine does.
	static void construct_object(VariantPtr dest, ObjectPtr object);
	Variant(const Variant &) = delete;
	Variant &operator=(const Variant &) = delete;
	~Variant();

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }

private:
	alignas(8) unsigned char opaque_[VARIANT_SIZE];
};

// A PackedByteArray holding a copy of `bytes`: raw bytes for the engine, with
// no String conversion on either side.
class PackedBytes {
public:
	explicit PackedBytes(std::string_view bytes);
	PackedBytes(const PackedBytes &) = delete;
	PackedBytes &operator=(const PackedBytes &) = delete;
	~PackedBytes();

	void *ptr() { return opaque_; }
	const void *ptr() const { return opaque_; }

private:
	alignas(8) unsigned char opaque_[PACKED_BYTE_ARRAY_SIZE];
};

// Reading arguments that arrive as Variants.
VariantType variant_type(ConstVariantPtr v);
int64_t variant_to_int(ConstVariantPtr v);
double variant_to_float(ConstVariantPtr v);
bool variant_to_bool(ConstVariantPtr v);
// The object a Variant holds, without a reference; null for nil, non-objects
// and freed objects.
ObjectPtr variant_to_object(ConstVariantPtr v);
// The String a String Variant holds, owned by the Variant.
ConstStringPtr variant_string(ConstVariantPtr v);
// The engine's own text of any value, as str() gives it.
std::string stringify(ConstVariantPtr v);

// Writing call results into a constructed return Variant.
void set_variant_int(VariantPtr r_ret, int64_t value);
void set_variant_bool(VariantPtr r_ret, bool value);
void set_variant_string(VariantPtr r_ret, std::string_view utf8);
void set_variant_dictionary(VariantPtr r_ret, const Dictionary &value);

} // namespace gde
