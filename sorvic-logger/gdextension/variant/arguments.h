// Conversion of call arguments and results between the engine's two calling
// conventions and C++ values. Every parameter type the library's methods take
// has one ArgHolder here; every result type one Result. Rejections are decided
// here, once, for every method.
#pragma once

#include "gdextension/variant/values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gde {

// How a parameter or result is declared to the engine and named in the docs.
struct TypeInfo {
	VariantType type = TYPE_NIL;
	const char *class_name = "";
	ArgumentMetadata metadata = METADATA_NONE;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;
	const char *doc_name = "void";
};

enum class Conversion : uint8_t {
	ok,
	wrong_type,    // the engine's call error: invalid argument of the expected type
	invalid_value, // reported by the holder; the call is abandoned
};

// Borrowed argument values for parameters declared as String, Variant, Node or Dictionary.
struct StringArg {
	ConstStringPtr string;
};
struct VariantArg {
	ConstVariantPtr value;
};
struct NodeArg {
	ObjectPtr node; // null when the script passed null
};
struct DictionaryArg {
	ConstTypePtr dictionary;
};
// A Dictionary result: String keys with int values, in this order.
struct IntDictionary {
	std::vector<std::pair<std::string, int64_t>> items;
};
// A reference-counted object handed back to the caller with one new reference.
struct ObjectResult {
	ObjectPtr object;
};

template <typename T>
struct ArgHolder;

// An argument value that ptrcall borrows and the call path may have to make
// for itself (a conversion, a counted copy): room for one, freed only when made.
template <size_t SIZE, PtrDestructor TypeFunctions::*DESTROY>
class OwnedOrBorrowed {
public:
	OwnedOrBorrowed() = default;
	OwnedOrBorrowed(const OwnedOrBorrowed &) = delete;
	OwnedOrBorrowed &operator=(const OwnedOrBorrowed &) = delete;
	~OwnedOrBorrowed() {
		if (owned_) {
			(types.*DESTROY)(storage_);
		}
	}

	void borrow(ConstTypePtr p) { borrowed_ = p; }
	// The room the engine builds the value in; this holder frees it.
	TypePtr make() {
		owned_ = true;
		return storage_;
	}
	ConstTypePtr value() const { return owned_ ? static_cast<ConstTypePtr>(storage_) : borrowed_; }

private:
	alignas(8) unsigned char storage_[SIZE];
	bool owned_ = false;
	ConstTypePtr borrowed_ = nullptr;
};

template <>
struct ArgHolder<int64_t> {
	static constexpr TypeInfo info{TYPE_INT, "", METADATA_INT_IS_INT64, PROPERTY_USAGE_DEFAULT, "int"};
	int64_t value = 0;
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		value = *static_cast<const int64_t *>(p);
		return Conversion::ok;
	}
	int64_t get() const { return value; }
};

// Declared 32-bit; ptrcall still passes 64 bits. Out-of-range values wrap as
// the engine's own int32 parameters do.
template <>
struct ArgHolder<int32_t> {
	static constexpr TypeInfo info{TYPE_INT, "", METADATA_INT_IS_INT32, PROPERTY_USAGE_DEFAULT, "int"};
	ArgHolder<int64_t> wide;
	Conversion from_variant(ConstVariantPtr v) { return wide.from_variant(v); }
	Conversion from_ptr(ConstTypePtr p) { return wide.from_ptr(p); }
	int32_t get() const { return static_cast<int32_t>(wide.get()); }
};

template <>
struct ArgHolder<bool> {
	static constexpr TypeInfo info{TYPE_BOOL, "", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "bool"};
	bool value = false;
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		value = *static_cast<const uint8_t *>(p) != 0;
		return Conversion::ok;
	}
	bool get() const { return value; }
};

inline constexpr TypeInfo STRING_INFO{TYPE_STRING, "", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "String"};

template <>
struct ArgHolder<std::string> {
	static constexpr TypeInfo info = STRING_INFO;
	std::string value;
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		value = to_utf8(p);
		return Conversion::ok;
	}
	std::string get() { return std::move(value); }
};

// A String parameter seen as the engine's String, so that the method chooses
// between reading its text now and keeping a counted copy. Declared to the
// engine exactly as a std::string parameter is, and converting the same values.
template <>
struct ArgHolder<StringArg> {
	static constexpr TypeInfo info = STRING_INFO;
	// A name or a path becomes a String of its own, as the engine converts it.
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		string.borrow(p);
		return Conversion::ok;
	}
	StringArg get() const { return {string.value()}; }

	OwnedOrBorrowed<STRING_SIZE, &TypeFunctions::string_destructor> string;
};

template <>
struct ArgHolder<VariantArg> {
	static constexpr TypeInfo info{TYPE_NIL, "", METADATA_NONE, PROPERTY_USAGE_NIL_IS_VARIANT, "Variant"};
	ConstVariantPtr value = nullptr;
	Conversion from_variant(ConstVariantPtr v) {
		value = v;
		return Conversion::ok;
	}
	Conversion from_ptr(ConstTypePtr p) {
		value = p;
		return Conversion::ok;
	}
	VariantArg get() const { return {value}; }
};

template <>
struct ArgHolder<NodeArg> {
	static constexpr TypeInfo info{TYPE_OBJECT, "Node", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "Node"};
	ObjectPtr value = nullptr;
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		value = p == nullptr ? nullptr : *static_cast<const ObjectPtr *>(p);
		return Conversion::ok;
	}
	NodeArg get() const { return {value}; }
};

// The call path owns a counted copy of the Dictionary; ptrcall borrows it.
template <>
struct ArgHolder<DictionaryArg> {
	static constexpr TypeInfo info{TYPE_DICTIONARY, "", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "Dictionary"};
	Conversion from_variant(ConstVariantPtr v);
	Conversion from_ptr(ConstTypePtr p) {
		dictionary.borrow(p);
		return Conversion::ok;
	}
	DictionaryArg get() const { return {dictionary.value()}; }

	OwnedOrBorrowed<DICTIONARY_SIZE, &TypeFunctions::dictionary_destructor> dictionary;
};

// An enumeration passed as int and accepted only within 0..Max; anything else
// is refused before the method runs with `Message`, the value given and what
// `allowed()` says a value may be.
template <typename E, int64_t Max, const char *Message, const char *DocName, std::string (*Allowed)()>
struct EnumArgHolder {
	static constexpr TypeInfo info{TYPE_INT, "", METADATA_INT_IS_INT64, PROPERTY_USAGE_DEFAULT, DocName};
	ArgHolder<int64_t> wide;
	std::optional<std::string> not_an_int; // the text of a value that can't become an int
	// A value that can't become an int is refused like one out of range.
	Conversion from_variant(ConstVariantPtr v) {
		if (wide.from_variant(v) != Conversion::ok) {
			not_an_int = stringify(v);
			return Conversion::invalid_value;
		}
		return check();
	}
	Conversion from_ptr(ConstTypePtr p) {
		wide.from_ptr(p);
		return check();
	}
	Conversion check() const {
		return wide.get() >= 0 && wide.get() <= Max ? Conversion::ok : Conversion::invalid_value;
	}
	std::string rejection() const {
		return std::string(Message) + ": given " + not_an_int.value_or(std::to_string(wide.get())) + ", " + Allowed();
	}
	E get() const { return static_cast<E>(wide.get()); }
};

template <typename T>
struct Result;

template <>
struct Result<void> {
	static constexpr bool has_value = false;
	static constexpr TypeInfo info{};
};

template <>
struct Result<std::string> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info = STRING_INFO;
	static void to_variant(const std::string &value, VariantPtr r_ret) { set_variant_string(r_ret, value); }
	static void to_ptr(const std::string &value, TypePtr r_ret) { assign_string(r_ret, value); }
};

template <>
struct Result<int64_t> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info{TYPE_INT, "", METADATA_INT_IS_INT64, PROPERTY_USAGE_DEFAULT, "int"};
	static void to_variant(int64_t value, VariantPtr r_ret) { set_variant_int(r_ret, value); }
	static void to_ptr(int64_t value, TypePtr r_ret) { *static_cast<int64_t *>(r_ret) = value; }
};

template <>
struct Result<int32_t> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info{TYPE_INT, "", METADATA_INT_IS_INT32, PROPERTY_USAGE_DEFAULT, "int"};
	static void to_variant(int32_t value, VariantPtr r_ret) { set_variant_int(r_ret, value); }
	static void to_ptr(int32_t value, TypePtr r_ret) { *static_cast<int64_t *>(r_ret) = value; }
};

template <>
struct Result<bool> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info{TYPE_BOOL, "", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "bool"};
	static void to_variant(bool value, VariantPtr r_ret) { set_variant_bool(r_ret, value); }
	static void to_ptr(bool value, TypePtr r_ret) { *static_cast<uint8_t *>(r_ret) = value ? 1 : 0; }
};

template <>
struct Result<IntDictionary> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info{TYPE_DICTIONARY, "", METADATA_NONE, PROPERTY_USAGE_DEFAULT, "Dictionary"};
	static void to_variant(const IntDictionary &value, VariantPtr r_ret);
	static void to_ptr(const IntDictionary &value, TypePtr r_ret);
};

// Results naming a class of the library carry its name; see ObjectResultOf.
template <const char *ClassName>
struct ObjectResultOf : ObjectResult {};

template <const char *ClassName>
struct Result<ObjectResultOf<ClassName>> {
	static constexpr bool has_value = true;
	static constexpr TypeInfo info{TYPE_OBJECT, ClassName, METADATA_NONE, PROPERTY_USAGE_DEFAULT, ClassName};
	static void to_variant(const ObjectResult &value, VariantPtr r_ret) {
		// Only the engine's varcall gets here, and it hands over a return Variant of its own, still NIL:
		// nothing to destroy first.
		if (value.object != nullptr) {
			Variant::construct_object(r_ret, value.object);
		}
	}
	// The slot is a Ref: setting it takes the reference the caller then owns.
	static void to_ptr(const ObjectResult &value, TypePtr r_ret) {
		if (value.object != nullptr) {
			api.ref_set_object(r_ret, value.object);
		}
	}
};

} // namespace gde
