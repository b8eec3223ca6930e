#include "gdextension/variant/values.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace gde {

String::String() {
	types.string_constructor(opaque_, nullptr);
}

namespace {

// Text the engine reads the same as Latin-1 as as UTF-8, and copies without
// decoding: ASCII without NUL (a NUL the engine reports either way).
bool plain_ascii(std::string_view text) {
	// Eight bytes at a time: no high bit set and no byte zero.
	constexpr uint64_t LOW_BITS = 0x0101010101010101;
	constexpr uint64_t HIGH_BITS = 0x8080808080808080;
	size_t i = 0;
	for (; i + 8 <= text.size(); i += 8) {
		uint64_t word = 0;
		std::memcpy(&word, text.data() + i, sizeof(word));
		if (((word | (word - LOW_BITS)) & HIGH_BITS) != 0) {
			return false;
		}
	}
	for (const char c : text.substr(i)) {
		const auto byte = static_cast<unsigned char>(c);
		if (byte == 0 || byte >= 0x80) {
			return false;
		}
	}
	return true;
}

void new_string(void *dest, std::string_view utf8) {
	if (plain_ascii(utf8)) {
		api.string_new_with_latin1_chars_and_len(dest, utf8.data(), Int(utf8.size()));
	} else {
		api.string_new_with_utf8_chars_and_len2(dest, utf8.data(), Int(utf8.size()));
	}
}

// The engine's own conversion, which copies through a text it allocates.
std::string engine_utf8(ConstStringPtr p) {
	char buffer[256];
	const Int length = api.string_to_utf8_chars(p, buffer, Int(sizeof(buffer)));
	if (length <= Int(sizeof(buffer))) {
		return std::string(buffer, size_t(length));
	}
	std::string text(size_t(length), '\0');
	api.string_to_utf8_chars(p, text.data(), length);
	return text;
}

// Code points up to here the engine writes as UTF-8 without a word (surrogates
// and values past U+10FFFF included); beyond it, it reports each one.
constexpr char32_t QUIET_LIMIT = 0x1FFFFF;
static_assert((QUIET_LIMIT & (QUIET_LIMIT + 1)) == 0, "quiet() needs the limit to be all low bits set");

// One OR over the text instead of a compare per code point: the limit is all low bits set.
bool quiet(const char32_t *characters, Int length) {
	char32_t any = 0;
	for (Int i = 0; i < length; ++i) {
		any |= characters[i];
	}
	return any <= QUIET_LIMIT;
}

// Narrows the `BLOCK` code points at `from` to `to` when all are ASCII.
template <size_t BLOCK>
bool narrow_block(const char32_t *__restrict from, char *__restrict to) {
	char32_t any = 0;
	for (size_t k = 0; k < BLOCK; ++k) {
		any |= from[k];
	}
	if (any > 0x7F) {
		return false;
	}
	for (size_t k = 0; k < BLOCK; ++k) {
		to[k] = char(from[k]);
	}
	return true;
}

// Narrows the ASCII code points at the start of `from` to `to`; returns how
// many there are. Eight at a time, in blocks a compiler makes vector code of;
// the last few as the block that ends the text, which overlaps the one before.
size_t narrow_ascii(const char32_t *from, size_t size, char *to) {
	size_t i = 0;
	if (size >= 8) {
		for (; i + 8 <= size && narrow_block<8>(from + i, to + i); i += 8) {
		}
		if (i + 8 > size && i < size && narrow_block<8>(from + size - 8, to + size - 8)) {
			return size;
		}
	} else if (size >= 4 && narrow_block<4>(from, to) && narrow_block<4>(from + size - 4, to + size - 4)) {
		return size;
	}
	for (; i < size && from[i] <= 0x7F; ++i) {
		to[i] = char(from[i]);
	}
	return i;
}

} // namespace

String::String(std::string_view utf8) {
	new_string(opaque_, utf8);
}

namespace {

// Each byte its code point, in blocks a compiler makes vector code of.
void widen(const char *__restrict from, size_t size, char32_t *__restrict to) {
	constexpr size_t BLOCK = 16;
	size_t i = 0;
	for (; i + BLOCK <= size; i += BLOCK) {
		for (size_t k = 0; k < BLOCK; ++k) {
			to[i + k] = char32_t(static_cast<unsigned char>(from[i + k]));
		}
	}
	for (; i < size; ++i) {
		to[i] = char32_t(static_cast<unsigned char>(from[i]));
	}
}

} // namespace

String::String(std::string_view ascii, KnownAscii) {
	// Written into the String's own characters, as the engine would read them:
	// a console line every entry, so the engine's byte-by-byte copy is spared.
	types.string_constructor(opaque_, nullptr);
	if (ascii.empty()) {
		return;
	}
	char32_t *chars =
	        api.string_resize(opaque_, Int(ascii.size() + 1)) == 0 ? api.string_operator_index(opaque_, 0) : nullptr;
	if (chars == nullptr) {
		types.string_destructor(opaque_);
		api.string_new_with_latin1_chars_and_len(opaque_, ascii.data(), Int(ascii.size()));
		return;
	}
	widen(ascii.data(), ascii.size(), chars);
	chars[ascii.size()] = U'\0';
}

String::~String() {
	types.string_destructor(opaque_);
}

std::string String::utf8() const {
	return to_utf8(opaque_);
}

namespace {

// The UTF-8 of `chars` as the engine encodes them, byte for byte; what
// `reported()` gives at a code point the engine would report, which only its
// own conversion of the String may say what to make of. Inlined into each
// caller: out of line, to_utf8 paid a call and a move of its text per text.
template <typename Reported>
[[gnu::always_inline]] inline std::string encode_quiet(const char32_t *chars, size_t length, Reported &&reported) {
	// Nearly every text is ASCII: narrowed in blocks while it is.
	std::string text(length, '\0');
	const size_t ascii = narrow_ascii(chars, length, text.data());
	if (ascii == length) {
		return text;
	}
	size_t bytes = ascii;
	for (size_t i = ascii; i < length; ++i) {
		const char32_t c = chars[i];
		if (c > QUIET_LIMIT) {
			return reported();
		}
		bytes += c <= 0x7F ? 1 : c <= 0x7FF ? 2 : c <= 0xFFFF ? 3 : 4;
	}
	text.resize(bytes);
	char *out = text.data() + ascii;
	for (size_t i = ascii; i < length; ++i) {
		const auto c = uint32_t(chars[i]);
		if (c <= 0x7F) {
			*out++ = char(c);
		} else if (c <= 0x7FF) {
			*out++ = char(0xC0 | (c >> 6));
			*out++ = char(0x80 | (c & 0x3F));
		} else if (c <= 0xFFFF) {
			*out++ = char(0xE0 | (c >> 12));
			*out++ = char(0x80 | ((c >> 6) & 0x3F));
			*out++ = char(0x80 | (c & 0x3F));
		} else {
			*out++ = char(0xF0 | (c >> 18));
			*out++ = char(0x80 | ((c >> 12) & 0x3F));
			*out++ = char(0x80 | ((c >> 6) & 0x3F));
			*out++ = char(0x80 | (c & 0x3F));
		}
	}
	return text;
}

} // namespace

std::string to_utf8(ConstStringPtr p) {
	// Read in place and encoded here; a code point the engine would report
	// goes through its own conversion.
	const Int length = api.string_to_utf32_chars(p, nullptr, 0);
	const char32_t *chars = length > 0 ? api.string_operator_index_const(p, 0) : nullptr;
	if (chars == nullptr) {
		return {};
	}
	return encode_quiet(chars, size_t(length), [p] { return engine_utf8(p); });
}

StringCopy::StringCopy(StringCopy &&other) noexcept {
	take(other);
}

StringCopy &StringCopy::operator=(StringCopy &&other) noexcept {
	if (this != &other) {
		take(other);
	}
	return *this;
}

void StringCopy::take(StringCopy &other) {
	reset();
	if (other.kept_ == Kept::characters) {
		std::memcpy(characters_, other.characters_, other.length_ * sizeof(char32_t));
		length_ = other.length_;
		kept_ = Kept::characters;
	} else if (other.kept_ == Kept::counted) {
		assign_counted(other.opaque_);
	}
	other.reset();
}

void StringCopy::assign(ConstStringPtr source) {
	reset();
	const Int length = api.string_to_utf32_chars(source, characters_, Int(SHORT_CHARACTERS));
	if (length <= Int(SHORT_CHARACTERS) && quiet(characters_, length)) {
		length_ = uint8_t(length);
		kept_ = Kept::characters;
		return;
	}
	assign_counted(source);
}

void StringCopy::assign_counted(ConstStringPtr source) {
	const ConstTypePtr args[] = {source};
	types.string_copy_constructor(opaque_, args);
	kept_ = Kept::counted;
}

std::string StringCopy::utf8() const {
	switch (kept_) {
		case Kept::characters:
			// None is reported: each was seen when kept.
			return encode_quiet(characters_, length_, [] { return std::string(); });
		case Kept::counted:
			return to_utf8(opaque_);
		case Kept::none:
			break;
	}
	return {};
}

void StringCopy::reset() {
	if (std::exchange(kept_, Kept::none) == Kept::counted) {
		types.string_destructor(opaque_);
	}
}

void assign_string(StringPtr p, std::string_view utf8) {
	types.string_destructor(p);
	new_string(p, utf8);
}

StringName::StringName(std::string_view utf8) {
	api.string_name_new_with_utf8_chars_and_len(opaque_, utf8.data(), Int(utf8.size()));
}

StringName::~StringName() {
	types.string_name_destructor(opaque_);
}

std::string string_name_to_utf8(ConstStringNamePtr p) {
	Variant holder(Uninitialized{});
	api.get_variant_from_type_constructor(TYPE_STRING_NAME)(holder.ptr(), const_cast<void *>(p));
	return stringify(holder.ptr());
}

PackedBytes::PackedBytes(std::string_view bytes) {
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

Array::Array() {
	types.array_constructor(opaque_, nullptr);
}

Array::~Array() {
	types.array_destructor(opaque_);
}

void Array::push(ConstVariantPtr value) {
	const ConstTypePtr args[] = {value};
	builtin(BuiltinMethod::array_push_back)(opaque_, args, nullptr, 1);
}

void Array::push_int(int64_t value) {
	Variant item(Uninitialized{});
	types.variant_from_int(item.ptr(), &value);
	push(item.ptr());
}

void Array::push_string(std::string_view utf8) {
	String text(utf8);
	Variant item(Uninitialized{});
	types.variant_from_string(item.ptr(), text.ptr());
	push(item.ptr());
}

void Array::push_array(const Array &value) {
	Variant item(Uninitialized{});
	types.variant_from_array(item.ptr(), const_cast<void *>(value.ptr()));
	push(item.ptr());
}

void Array::push_bytes(const PackedBytes &value) {
	Variant item(Uninitialized{});
	types.variant_from_packed_byte_array(item.ptr(), const_cast<void *>(value.ptr()));
	push(item.ptr());
}

int64_t Array::size() const {
	int64_t count = 0;
	builtin(BuiltinMethod::array_size)(const_cast<void *>(static_cast<const void *>(opaque_)), nullptr, &count, 0);
	return count;
}

ConstVariantPtr Array::at(int64_t index) const {
	return api.array_operator_index_const(opaque_, index);
}

void assign_dictionary(TypePtr p, const Dictionary &value) {
	types.dictionary_destructor(p);
	const ConstTypePtr args[] = {value.ptr()};
	types.dictionary_copy_constructor(p, args);
}

VariantType variant_type(ConstVariantPtr v) {
	return api.variant_get_type(v);
}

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
	return id == 0 ? nullptr : api.object_get_instance_from_id(id);
}

ConstStringPtr variant_string(ConstVariantPtr v) {
	return types.string_in_variant(const_cast<void *>(v));
}

std::string stringify(ConstVariantPtr v) {
	// The commonest values, written as the engine writes them, without its
	// text of the whole value: a String is its own text, an int its decimal.
	switch (variant_type(v)) {
		case TYPE_STRING:
			return to_utf8(variant_string(v));
		case TYPE_INT: {
			char digits[24];
			return std::string(digits, std::to_chars(digits, digits + sizeof(digits), variant_to_int(v)).ptr);
		}
		case TYPE_BOOL:
			return variant_to_bool(v) ? "true" : "false";
		default: {
			String text(Uninitialized{});
			api.variant_stringify(v, text.ptr());
			return text.utf8();
		}
	}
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

} // namespace gde
