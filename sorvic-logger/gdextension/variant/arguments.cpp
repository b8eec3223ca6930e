/*
 * Converts engine Variants into C++ argument values, and IntDictionary results into engine
 * Dictionaries. Each from_variant looks at the type before reading, as the readers it calls don't
 * check it, then fills its holder and returns ok. After wrong_type the holder's content means
 * nothing and must not be used.
 */
#include "gdextension/variant/arguments.h"

namespace gde {

// The engine's own conversions of call arguments: numbers and bools convert
// into each other, strings and names into text; nothing else does.
Conversion ArgHolder<int64_t>::from_variant(ConstVariantPtr v) {
	switch (variant_type(v)) {
		case TYPE_INT:
			value = variant_to_int(v);
			return Conversion::ok;
		case TYPE_FLOAT: {
			// Truncated toward zero; NaN, infinities and floats beyond int64 make
			// no int (and casting them would be undefined).
			const double d = variant_to_float(v);
			// 2^63 is exact as a double but one past the largest int64, so the upper bound is
			// strict while the lower one is inclusive. The test is negated so that NaN, which
			// fails both comparisons, is refused. -2.9 passes and becomes -2.
			if (!(d >= -0x1p63 && d < 0x1p63)) {
				return Conversion::wrong_type;
			}
			value = static_cast<int64_t>(d);
			return Conversion::ok;
		}
		case TYPE_BOOL:
			value = variant_to_bool(v) ? 1 : 0;
			return Conversion::ok;
		default:
			return Conversion::wrong_type;
	}
}

Conversion ArgHolder<bool>::from_variant(ConstVariantPtr v) {
	switch (variant_type(v)) {
		case TYPE_BOOL:
			value = variant_to_bool(v);
			return Conversion::ok;
		case TYPE_INT:
			value = variant_to_int(v) != 0;
			return Conversion::ok;
		case TYPE_FLOAT:
			// Compared without truncating: 0.5 is true here, though the int holder turns it into
			// 0.
			value = variant_to_float(v) != 0.0;
			return Conversion::ok;
		default:
			return Conversion::wrong_type;
	}
}

Conversion ArgHolder<std::string>::from_variant(ConstVariantPtr v) {
	switch (variant_type(v)) {
		case TYPE_STRING:
			value = to_utf8(variant_string(v));
			return Conversion::ok;
		case TYPE_STRING_NAME:
		case TYPE_NODE_PATH:
			value = stringify(v);
			return Conversion::ok;
		default:
			return Conversion::wrong_type;
	}
}

Conversion ArgHolder<StringArg>::from_variant(ConstVariantPtr v) {
	switch (variant_type(v)) {
		case TYPE_STRING:
			// A String is used where it lies in the Variant, without conversion; the other two
			// types hold no String, so the engine builds one in the holder's storage.
			string.borrow(variant_string(v));
			return Conversion::ok;
		case TYPE_STRING_NAME:
		case TYPE_NODE_PATH:
			api.variant_stringify(v, string.make());
			return Conversion::ok;
		default:
			return Conversion::wrong_type;
	}
}

Conversion ArgHolder<NodeArg>::from_variant(ConstVariantPtr v) {
	const VariantType type = variant_type(v);
	if (type == TYPE_NIL) {
		value = nullptr;
		return Conversion::ok;
	}
	if (type != TYPE_OBJECT) {
		return Conversion::wrong_type;
	}
	value = variant_to_object(v);
	// A freed object has become null by now and is accepted just as nil is, so ok doesn't promise
	// a node.
	if (value != nullptr && !is_instance_of(value, KnownClass::node)) {
		return Conversion::wrong_type;
	}
	return Conversion::ok;
}

Conversion ArgHolder<DictionaryArg>::from_variant(ConstVariantPtr v) {
	if (variant_type(v) != TYPE_DICTIONARY) {
		return Conversion::wrong_type;
	}
	types.dictionary_from_variant(dictionary.make(), const_cast<void *>(v));
	return Conversion::ok;
}

namespace {

void fill(Dictionary &dictionary, const IntDictionary &value) {
	for (const auto &[key, number] : value.items) {
		dictionary.set_int(key, number);
	}
}

} // namespace

void Result<IntDictionary>::to_variant(const IntDictionary &value, VariantPtr r_ret) {
	Dictionary dictionary;
	fill(dictionary, value);
	set_variant_dictionary(r_ret, dictionary);
}

void Result<IntDictionary>::to_ptr(const IntDictionary &value, TypePtr r_ret) {
	// Only a local handle: the slot gets its own reference to the contents, which outlive this
	// one.
	Dictionary dictionary;
	fill(dictionary, value);
	assign_dictionary(r_ret, dictionary);
}

} // namespace gde
