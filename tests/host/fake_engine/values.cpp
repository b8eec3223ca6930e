// Engine values: String, StringName, NodePath, Dictionary, Array and Variant.
#include "internal.h"

#include <cmath>
#include <cstring>
#include <cwctype>

namespace fake::detail {

// Creates, copies, converts and frees the values the fake engine passes around as raw memory. A
// slot is memory holding one pointer to a heap buffer: String, StringName and NodePath slots own
// theirs alone, while Dictionary and Array slots share one counted block. A Var adds a type tag,
// by which var_copy and var_destroy pick the slot function for the payload; containers call these
// two back for their items. Counters rise when a buffer is made and fall when it is freed.
// Functions that build a value overwrite the target unread, so old contents must be destroyed
// first; the assign functions do both.
Counters counters;

namespace {

// Gives the pointer inside the slot by reference, so that callers can replace it or set it to
// null.
template <typename T>
T *&slot_ptr(void *slot) {
	return *static_cast<T **>(slot);
}
template <typename T>
T *slot_get(const void *slot) {
	return *static_cast<T *const *>(slot);
}

} // namespace

// A negative size means data ends at its first NUL. Bad bytes never stop the caller: they become
// U+FFFD and clear the optional r_valid. For example c3 a9 gives 0x03, then 0x03 << 6 | 0x29 =
// 0xe9.
std::u32string decode_utf8(const char *data, int64_t size, bool *r_valid) {
	std::u32string out;
	bool valid = data != nullptr;
	if (data == nullptr) {
		if (r_valid) {
			*r_valid = false;
		}
		return out;
	}
	if (size < 0) {
		size = static_cast<int64_t>(std::strlen(data));
	}
	const auto *p = reinterpret_cast<const unsigned char *>(data);
	const auto *end = p + size;
	// A byte order mark is skipped only at the very start, and does not count as invalid.
	if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf) {
		p += 3;
	}
	// A NUL ends the text even when size reaches further.
	while (p < end && *p != 0) {
		const unsigned char c = *p;
		int extra = 0;
		char32_t cp = 0;
		if (c < 0x80) {
			cp = c;
		} else if ((c & 0xe0) == 0xc0) {
			extra = 1;
			cp = c & 0x1fu;
		} else if ((c & 0xf0) == 0xe0) {
			extra = 2;
			cp = c & 0x0fu;
		} else if ((c & 0xf8) == 0xf0) {
			extra = 3;
			cp = c & 0x07u;
		} else {
			// A stray continuation byte or a byte from 0xf8 up cannot start a character, so it
			// alone is replaced.
			valid = false;
			out.push_back(U'\uFFFD');
			++p;
			continue;
		}
		// end - p counts the lead byte too, so a sequence needs extra + 1 bytes. A final c3 has 1
		// <= 1 and is cut off; the whole tail becomes one U+FFFD.
		if (end - p <= extra) {
			valid = false;
			out.push_back(U'\uFFFD');
			break;
		}
		bool ok = true;
		for (int i = 1; i <= extra; ++i) {
			if ((p[i] & 0xc0) != 0x80) {
				ok = false;
				break;
			}
			cp = (cp << 6) | (p[i] & 0x3fu);
		}
		if (!ok) {
			valid = false;
			out.push_back(U'\uFFFD');
			// Only the lead byte is skipped, so that the byte which broke the sequence is read
			// afresh: c3 41 gives U+FFFD and then A.
			++p;
			continue;
		}
		out.push_back(cp);
		p += extra + 1;
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return out;
}

// The lead byte carries the length mark and the top bits, and each further byte six more. U+00E9
// gives 0xc0 | 3 = c3 and 0x80 | 0x29 = a9.
std::string encode_utf8(std::u32string_view text) {
	std::string out;
	out.reserve(text.size());
	for (char32_t c : text) {
		if (c < 0x80) {
			out.push_back(static_cast<char>(c));
		} else if (c < 0x800) {
			out.push_back(static_cast<char>(0xc0 | (c >> 6)));
			out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
		} else if (c < 0x10000) {
			out.push_back(static_cast<char>(0xe0 | (c >> 12)));
			out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
			out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
		} else {
			out.push_back(static_cast<char>(0xf0 | (c >> 18)));
			out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
			out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
			out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
		}
	}
	return out;
}

// ---- String

void string_new_u32(void *slot, std::u32string text) {
	// The slot's old pointer is overwritten and not freed, so the slot must be raw, null or
	// already destroyed.
	slot_ptr<StrBuf>(slot) = new StrBuf{std::move(text)};
	++counters.strings;
}

// The size is passed on because a string_view need not end in NUL. Invalid bytes are replaced
// without any report.
void string_new(void *slot, std::string_view utf8) {
	string_new_u32(slot, decode_utf8(utf8.data(), static_cast<int64_t>(utf8.size()), nullptr));
}

// A deep copy. A null source slot reads as empty text, so the target still gets a buffer of its
// own.
void string_copy(void *slot, const void *src) {
	string_new_u32(slot, string_u32(src));
}

// A null slot is accepted, and the slot is null afterwards, so destroying it again does nothing.
// Dictionary and Array slots are stricter and fault.
void string_destroy(void *slot) {
	StrBuf *&p = slot_ptr<StrBuf>(slot);
	if (p != nullptr) {
		delete p;
		--counters.strings;
	}
	p = nullptr;
}

// The reference points into the slot's buffer and ends with it. Null slots share one static empty
// text.
const std::u32string &string_u32(const void *slot) {
	static const std::u32string empty;
	const StrBuf *p = slot_get<StrBuf>(slot);
	return p != nullptr ? p->text : empty;
}

std::string string_utf8(const void *slot) {
	return encode_utf8(string_u32(slot));
}

// text is taken by value, so a caller may pass the slot's own text: the copy exists before the old
// buffer goes.
void string_assign(void *slot, std::u32string text) {
	string_destroy(slot);
	string_new_u32(slot, std::move(text));
}

// ---- StringName

void name_new(void *slot, std::string_view utf8) {
	// Names keep their UTF-8 bytes as given; decoding waits until var_stringify needs characters.
	slot_ptr<NameBuf>(slot) = new NameBuf{std::string(utf8)};
	++counters.string_names;
}

// name_utf8 returns a temporary, which lives until name_new has made its own copy.
void name_copy(void *slot, const void *src) {
	name_new(slot, name_utf8(src));
}

void name_destroy(void *slot) {
	NameBuf *&p = slot_ptr<NameBuf>(slot);
	if (p != nullptr) {
		delete p;
		--counters.string_names;
	}
	p = nullptr;
}

std::string name_utf8(const void *slot) {
	const NameBuf *p = slot_get<NameBuf>(slot);
	return p != nullptr ? p->text : std::string();
}

// The old buffer is freed first, so utf8 must not be a view into this slot's own text.
void name_assign(void *slot, std::string_view utf8) {
	name_destroy(slot);
	name_new(slot, utf8);
}

// ---- NodePath (only carried through Variants)

namespace {

void node_path_new(void *slot, std::string_view text) {
	slot_ptr<NodePathBuf>(slot) = new NodePathBuf{std::string(text)};
	++counters.node_paths;
}

void node_path_destroy(void *slot) {
	NodePathBuf *&p = slot_ptr<NodePathBuf>(slot);
	if (p != nullptr) {
		delete p;
		--counters.node_paths;
	}
	p = nullptr;
}

std::string node_path_text(const void *slot) {
	const NodePathBuf *p = slot_get<NodePathBuf>(slot);
	return p != nullptr ? p->text : std::string();
}

} // namespace

// ---- Dictionary and Array

void dict_new(void *slot) {
	slot_ptr<DictData>(slot) = new DictData;
	++counters.dictionaries;
}

// Both slots then point at the same data, so a change made through one shows through the other.
void dict_copy(void *slot, const void *src) {
	DictData *d = slot_get<DictData>(src);
	if (d == nullptr) {
		fault("Dictionary copied from an unconstructed value");
	}
	d->refs.fetch_add(1);
	slot_ptr<DictData>(slot) = d;
}

void dict_destroy(void *slot) {
	DictData *&d = slot_ptr<DictData>(slot);
	if (d == nullptr) {
		fault("Dictionary destroyed twice or never constructed");
	}
	// fetch_sub returns the count before the subtraction: 2 means another slot still holds the
	// data, 1 means this was the last.
	if (d->refs.fetch_sub(1) == 1) {
		// Each key and value gives back what it owns before the list that holds them is deleted.
		for (auto &kv : d->items) {
			var_destroy(&kv.first);
			var_destroy(&kv.second);
		}
		delete d;
		--counters.dictionaries;
	}
	// The cleared slot is what lets a second destroy reach the fault above.
	d = nullptr;
}

// Lends the shared data without adding a reference, so the slot must outlive the use.
DictData &dict_data(const void *slot) {
	DictData *d = slot_get<DictData>(slot);
	if (d == nullptr) {
		fault("use of an unconstructed Dictionary");
	}
	return *d;
}

// Searches the list from the front, so insertion order is kept. A known key keeps its place and
// its first form, and only the value changes: setting 1 to x, "1" to y and then 1 to z leaves 1:
// z, "1": y.
void dict_set(void *slot, const Var &key, const Var &value) {
	DictData &d = dict_data(slot);
	for (auto &kv : d.items) {
		if (var_key_equal(kv.first, key)) {
			var_assign(&kv.second, &value);
			return;
		}
	}
	std::pair<Var, Var> item{};
	// Key and value are copied before the list grows, as either may refer to an item that
	// push_back moves. The list then takes over what item holds, so item is not destroyed here.
	var_copy(&item.first, &key);
	var_copy(&item.second, &value);
	d.items.push_back(item);
}

void array_new(void *slot) {
	slot_ptr<ArrayData>(slot) = new ArrayData;
	++counters.arrays;
}

void array_copy(void *slot, const void *src) {
	ArrayData *a = slot_get<ArrayData>(src);
	if (a == nullptr) {
		fault("Array copied from an unconstructed value");
	}
	a->refs.fetch_add(1);
	slot_ptr<ArrayData>(slot) = a;
}

void array_destroy(void *slot) {
	ArrayData *&a = slot_ptr<ArrayData>(slot);
	if (a == nullptr) {
		fault("Array destroyed twice or never constructed");
	}
	// As with dictionaries, the holder that takes the count down from 1 destroys the items.
	if (a->refs.fetch_sub(1) == 1) {
		for (auto &v : a->items) {
			var_destroy(&v);
		}
		delete a;
		--counters.arrays;
	}
	a = nullptr;
}

ArrayData &array_data(const void *slot) {
	ArrayData *a = slot_get<ArrayData>(slot);
	if (a == nullptr) {
		fault("use of an unconstructed Array");
	}
	return *a;
}

// The new reference is taken before the old one is dropped. When both slots share data with a
// count of 1, it goes to 2 and back to 1; the other order would free the data first.
void array_assign(void *slot, const void *src) {
	void *tmp = nullptr;
	array_copy(&tmp, src);
	array_destroy(slot);
	slot_ptr<ArrayData>(slot) = static_cast<ArrayData *>(tmp);
}

// ---- Variant

namespace {

void *payload(Var *v) {
	return v->data;
}
const void *payload(const Var *v) {
	return v->data;
}

} // namespace

// Accepts types from 0 up to, but not including, TYPE_VARIANT_MAX. The -1 left by var_destroy
// therefore ends here.
void check_var(const void *p, const char *where) {
	if (p == nullptr) {
		fault(std::string("null Variant passed to ") + where);
	}
	const auto *v = static_cast<const Var *>(p);
	if (v->type < 0 || v->type >= gde::TYPE_VARIANT_MAX) {
		fault(std::string("unconstructed Variant (type ") + std::to_string(v->type) + ") passed to " + where);
	}
}

// Clears raw memory and releases nothing, so a Var that still owns something must go through
// var_destroy first. The zeroed payload also reads as a null slot.
void var_nil(Var *v) {
	std::memset(v, 0, sizeof(Var));
	v->type = gde::TYPE_NIL;
}

// dst is treated as raw memory and must not be src, since it is wiped before the payload is read.
void var_copy(Var *dst, const Var *src) {
	check_var(src, "a Variant copy");
	var_nil(dst);
	dst->type = src->type;
	switch (src->type) {
		case gde::TYPE_STRING:
			string_copy(payload(dst), payload(src));
			break;
		case gde::TYPE_STRING_NAME:
			name_copy(payload(dst), payload(src));
			break;
		case gde::TYPE_NODE_PATH:
			node_path_new(payload(dst), node_path_text(payload(src)));
			break;
		case gde::TYPE_DICTIONARY:
			dict_copy(payload(dst), payload(src));
			break;
		case gde::TYPE_ARRAY:
			array_copy(payload(dst), payload(src));
			break;
		case gde::TYPE_PACKED_BYTE_ARRAY:
			packed_bytes_copy(payload(dst), payload(src));
			break;
		case gde::TYPE_OBJECT: {
			// A copy takes a plain reference (Ref::ref), not a first reference.
			Object *o = var_object(src);
			set_var_id(dst, var_id(src));
			set_var_obj_ptr(dst, o);
			if (o != nullptr && o->is_ref_counted()) {
				check_object(o, "a Variant copy");
				if (!static_cast<RefCounted *>(o)->reference()) {
					// An object that refuses the reference must not be kept. The copy becomes a
					// null Object, which var_destroy has nothing to release for.
					var_nil(dst);
					dst->type = gde::TYPE_OBJECT;
				}
			}
		} break;
		default:
			// The remaining types are copied as plain bytes, the whole payload at once whatever
			// its type uses.
			std::memcpy(dst->data, src->data, sizeof dst->data);
			break;
	}
}

void var_destroy(Var *v) {
	check_var(v, "a Variant destructor");
	switch (v->type) {
		case gde::TYPE_STRING:
			string_destroy(payload(v));
			break;
		case gde::TYPE_STRING_NAME:
			name_destroy(payload(v));
			break;
		case gde::TYPE_NODE_PATH:
			node_path_destroy(payload(v));
			break;
		case gde::TYPE_DICTIONARY:
			dict_destroy(payload(v));
			break;
		case gde::TYPE_ARRAY:
			array_destroy(payload(v));
			break;
		case gde::TYPE_PACKED_BYTE_ARRAY:
			packed_bytes_destroy(payload(v));
			break;
		case gde::TYPE_OBJECT: {
			// Ownership is read from the id's top bit and not from the object, so a plain object
			// that is already gone is not touched.
			Object *o = var_obj_ptr(v);
			// Only a Variant whose id says "ref counted" owns a reference.
			if (o != nullptr && (var_id(v) >> 63) != 0) {
				ref_release(o);
			}
		} break;
		default:
			break;
	}
	// Poison, so a second destroy or a use after destroy is caught.
	v->type = -1;
}

// Copying comes before destroying, so src may be dst itself or an item inside a container that dst
// alone keeps alive. The bytes of tmp then move into dst, which is why tmp is not destroyed.
void var_assign(Var *dst, const Var *src) {
	Var tmp;
	var_copy(&tmp, src);
	var_destroy(dst);
	*dst = tmp;
}

// Like the other var_from functions, this expects a Var that owns nothing. A bool fills one byte,
// and var_nil has zeroed the rest.
void var_from_bool(Var *v, bool value) {
	var_nil(v);
	v->type = gde::TYPE_BOOL;
	*static_cast<bool *>(payload(v)) = value;
}

void var_from_int(Var *v, int64_t value) {
	var_nil(v);
	v->type = gde::TYPE_INT;
	std::memcpy(payload(v), &value, sizeof value);
}

void var_from_float(Var *v, double value) {
	var_nil(v);
	v->type = gde::TYPE_FLOAT;
	std::memcpy(payload(v), &value, sizeof value);
}

void var_from_string(Var *v, std::string_view utf8) {
	var_nil(v);
	v->type = gde::TYPE_STRING;
	string_new(payload(v), utf8);
}

void var_from_name(Var *v, std::string_view utf8) {
	var_nil(v);
	v->type = gde::TYPE_STRING_NAME;
	name_new(payload(v), utf8);
}

void var_from_node_path(Var *v, std::string_view text) {
	var_nil(v);
	v->type = gde::TYPE_NODE_PATH;
	node_path_new(payload(v), text);
}

void var_from_vector2(Var *v, float x, float y) {
	var_nil(v);
	v->type = gde::TYPE_VECTOR2;
	float xy[2] = {x, y};
	std::memcpy(payload(v), xy, sizeof xy);
}

// Takes the first reference with init_ref, where var_copy adds a plain one. A null object, or one
// whose init_ref fails, gives a Var of type OBJECT with no pointer.
void var_from_object(Var *v, Object *object) {
	var_nil(v);
	v->type = gde::TYPE_OBJECT;
	if (object == nullptr) {
		return;
	}
	check_object(object, "a Variant from an Object");
	set_var_id(v, object->id);
	set_var_obj_ptr(v, object);
	if (object->is_ref_counted() && !static_cast<RefCounted *>(object)->init_ref()) {
		var_nil(v);
		v->type = gde::TYPE_OBJECT;
	}
}

// Text and container types need a real buffer even when empty, because dict_data and array_data
// fault on a null slot. For types such as bool, int or Object the zeroed payload is already the
// default.
void var_initialize(Var *v, int32_t type) {
	var_nil(v);
	v->type = type;
	switch (type) {
		case gde::TYPE_STRING:
			string_new(payload(v), "");
			break;
		case gde::TYPE_STRING_NAME:
			name_new(payload(v), "");
			break;
		case gde::TYPE_NODE_PATH:
			node_path_new(payload(v), "");
			break;
		case gde::TYPE_DICTIONARY:
			dict_new(payload(v));
			break;
		case gde::TYPE_ARRAY:
			array_new(payload(v));
			break;
		default:
			break;
	}
}

Object *var_object(const Var *v) {
	if (v->type != gde::TYPE_OBJECT) {
		return nullptr;
	}
	return var_obj_ptr(v);
}

// For use after a call that wrote just the object pointer into the Var: the id is derived again
// from that pointer, or set to 0 for null. No reference is taken.
void var_update_object_id(Var *v) {
	Object *o = var_obj_ptr(v);
	if (o != nullptr) {
		check_object(o, "a validated call's Object return");
	}
	set_var_id(v, o != nullptr ? o->id : 0);
}

// Gives the address a validated call reads or writes. For an Object that is the pointer field,
// which lies 8 bytes into the payload, behind the id; Nil gives the whole Var.
void *var_opaque(Var *v) {
	switch (v->type) {
		case gde::TYPE_NIL:
			return v;
		case gde::TYPE_OBJECT:
			return v->data + 8;
		default:
			return payload(v);
	}
}

namespace {

// These readers do not check the tag, so the caller must have matched the type already.
bool var_bool(const Var *v) {
	return *static_cast<const bool *>(payload(v));
}
int64_t var_int(const Var *v) {
	int64_t i;
	std::memcpy(&i, payload(v), sizeof i);
	return i;
}
double var_float(const Var *v) {
	double d;
	std::memcpy(&d, payload(v), sizeof d);
	return d;
}

// Widens byte by byte without decoding, which is exact for the ASCII that number formatting gives.
std::u32string ascii(const std::string &s) {
	return std::u32string(s.begin(), s.end());
}

// One pass over the input, so the backslashes it adds are not escaped again: a"b becomes "a\"b".
std::u32string c_escape_quote(const std::u32string &s) {
	std::u32string out = U"\"";
	for (char32_t c : s) {
		switch (c) {
			case U'\\':
				out += U"\\\\";
				break;
			case U'"':
				out += U"\\\"";
				break;
			case U'\n':
				out += U"\\n";
				break;
			case U'\t':
				out += U"\\t";
				break;
			case U'\r':
				out += U"\\r";
				break;
			default:
				out.push_back(c);
		}
	}
	out += U"\"";
	return out;
}

// The form used inside containers, where quotes and prefixes tell the String "1" from the int 1. A
// StringName b gives &"b" and a NodePath b gives ^"b".
std::u32string stringify_clean(const Var *v) {
	std::u32string s = var_stringify(v);
	switch (v->type) {
		case gde::TYPE_STRING:
			return c_escape_quote(s);
		case gde::TYPE_STRING_NAME:
			return U"&" + c_escape_quote(s);
		case gde::TYPE_NODE_PATH:
			return U"^" + c_escape_quote(s);
		default:
			return s;
	}
}

} // namespace

std::string num_real(double value, bool is_float32) {
	if (std::isnan(value)) {
		return "nan";
	}
	if (std::isinf(value)) {
		return value < 0 ? "-inf" : "inf";
	}
	// Beyond int64 the engine's cast gives INT64_MIN on x86-64: never whole.
	const bool in_range = value >= -0x1p63 && value < 0x1p63;
	// The range test comes first because casting a double outside int64 is undefined. A float32 is
	// compared at float precision.
	const bool whole =
	        in_range && (is_float32 ? static_cast<float>(value) == static_cast<float>(static_cast<int64_t>(value))
	                                : value == static_cast<double>(static_cast<int64_t>(value)));
	if (whole) {
		return std::to_string(static_cast<int64_t>(value)) + ".0";
	}
	int decimals = is_float32 ? 6 : 14;
	const double abs_num = std::fabs(value);
	// Digits before the point use up decimals. 1234.5 has log10 of about 3.09, so 14 - 3 = 11
	// decimals are printed and then trimmed to 1234.5.
	if (abs_num > 10) {
		decimals -= static_cast<int>(std::floor(std::log10(abs_num)));
	}
	// printf takes a negative precision as none given and would print six decimals. For 1e20 the
	// sum is 14 - 20 = -6, so this becomes 0.
	if (decimals < 0) {
		decimals = 0;
	}
	char buf[400];
	std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
	std::string s = buf;
	// Trailing zeros go, one digit after the period stays.
	if (s.find('.') != std::string::npos) {
		// Reached only with a period in the text, else 1e20 would lose its own zeros. A tiny value
		// such as 1e-20 prints as 0.00000000000000, shrinks to "0." and ends as 0.0.
		while (s.size() > 1 && s.back() == '0') {
			s.pop_back();
		}
		if (s.back() == '.') {
			s.push_back('0');
		}
	}
	return s;
}

// Text at the top level comes out bare; items go through stringify_clean, which calls back here,
// so nested containers work too.
std::u32string var_stringify(const Var *v) {
	check_var(v, "variant_stringify");
	switch (v->type) {
		case gde::TYPE_NIL:
			return U"<null>";
		case gde::TYPE_BOOL:
			return var_bool(v) ? U"true" : U"false";
		case gde::TYPE_INT:
			return ascii(std::to_string(var_int(v)));
		case gde::TYPE_FLOAT:
			return ascii(num_real(var_float(v), false));
		case gde::TYPE_STRING:
			return string_u32(payload(v));
		case gde::TYPE_STRING_NAME:
			return decode_utf8(name_utf8(payload(v)).c_str(), -1, nullptr);
		case gde::TYPE_NODE_PATH:
			return ascii(node_path_text(payload(v)));
		case gde::TYPE_VECTOR2: {
			float xy[2];
			std::memcpy(xy, payload(v), sizeof xy);
			return ascii("(" + num_real(xy[0], true) + ", " + num_real(xy[1], true) + ")");
		}
		case gde::TYPE_OBJECT: {
			Object *o = var_object(v);
			if (o == nullptr) {
				return U"<Object#null>";
			}
			// Liveness is tested before to_string, because a Var does not keep a plain object
			// alive.
			if (!is_live_object(o)) {
				return U"<Freed Object>";
			}
			return decode_utf8(o->to_string().c_str(), -1, nullptr);
		}
		case gde::TYPE_DICTIONARY: {
			// The opening and closing parts each bring a space, so an empty dictionary gives "{
			// }" with two.
			std::u32string s = U"{ ";
			bool first = true;
			for (const auto &kv : dict_data(payload(v)).items) {
				if (!first) {
					s += U", ";
				}
				first = false;
				s += stringify_clean(&kv.first) + U": " + stringify_clean(&kv.second);
			}
			return s + U" }";
		}
		case gde::TYPE_ARRAY: {
			std::u32string s = U"[";
			bool first = true;
			for (const auto &item : array_data(payload(v)).items) {
				if (!first) {
					s += U", ";
				}
				first = false;
				s += stringify_clean(&item);
			}
			return s + U"]";
		}
		default:
			return U"<unsupported>";
	}
}

// Apart from the two text types, keys of different types never match: int 1 and float 1.0 are
// separate keys.
bool var_key_equal(const Var &a, const Var &b) {
	const bool a_text = a.type == gde::TYPE_STRING || a.type == gde::TYPE_STRING_NAME;
	const bool b_text = b.type == gde::TYPE_STRING || b.type == gde::TYPE_STRING_NAME;
	// The engine's dictionaries treat String and StringName keys alike.
	if (a_text && b_text) {
		return var_stringify(&a) == var_stringify(&b);
	}
	if (a.type != b.type) {
		return false;
	}
	switch (a.type) {
		case gde::TYPE_NIL:
			return true;
		case gde::TYPE_BOOL:
			return var_bool(&a) == var_bool(&b);
		case gde::TYPE_INT:
			return var_int(&a) == var_int(&b);
		case gde::TYPE_FLOAT:
			return var_float(&a) == var_float(&b);
		case gde::TYPE_OBJECT:
			return var_object(&a) == var_object(&b);
		// Containers are compared through var_id, without walking their items.
		case gde::TYPE_DICTIONARY:
		case gde::TYPE_ARRAY:
			return var_id(&a) == var_id(&b);
		default:
			return var_stringify(&a) == var_stringify(&b);
	}
}

// Floats lose their fraction towards zero, so -1.9 gives -1. Strings are read up to the first
// character that does not fit: "12ab" gives 12 and "ab" gives 0.
int64_t var_to_int(const Var *v) {
	switch (v->type) {
		case gde::TYPE_BOOL:
			return var_bool(v) ? 1 : 0;
		case gde::TYPE_INT:
			return var_int(v);
		case gde::TYPE_FLOAT:
			return static_cast<int64_t>(var_float(v));
		case gde::TYPE_STRING: {
			const std::string s = string_utf8(payload(v));
			return std::strtoll(s.c_str(), nullptr, 10);
		}
		default:
			return 0;
	}
}

double var_to_float(const Var *v) {
	switch (v->type) {
		case gde::TYPE_BOOL:
			return var_bool(v) ? 1.0 : 0.0;
		case gde::TYPE_INT:
			return static_cast<double>(var_int(v));
		case gde::TYPE_FLOAT:
			return var_float(v);
		case gde::TYPE_STRING:
			return std::strtod(string_utf8(payload(v)).c_str(), nullptr);
		default:
			return 0.0;
	}
}

bool var_to_bool(const Var *v) {
	switch (v->type) {
		case gde::TYPE_NIL:
			return false;
		case gde::TYPE_BOOL:
			return var_bool(v);
		case gde::TYPE_INT:
			return var_int(v) != 0;
		case gde::TYPE_FLOAT:
			return var_float(v) != 0.0;
		case gde::TYPE_STRING:
			// Just emptiness counts, so the texts "0" and "false" are both true.
			return !string_u32(payload(v)).empty();
		case gde::TYPE_OBJECT:
			return var_object(v) != nullptr;
		default:
			return true;
	}
}

// ---- String.to_pascal_case, as the engine does it: split compound words,
// lower-case, then upper-case each word's first letter and join without spaces.

namespace {

// Characters from 0x10000 up count as having no case, which also keeps the value within a 16-bit
// wint_t. The answer for the others follows the C locale.
bool is_upper(char32_t c) {
	return c < 0x10000 && std::iswupper(static_cast<wint_t>(c));
}
bool is_lower(char32_t c) {
	return c < 0x10000 && std::iswlower(static_cast<wint_t>(c));
}
bool is_digit(char32_t c) {
	return c >= U'0' && c <= U'9';
}
bool is_whitespace(char32_t c) {
	return c == U' ' || c == 0x00a0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200b) || c == 0x202f || c == 0x205f ||
	       c == 0x3000 || c == 0x2028 || c == 0x2029 || (c >= 0x0009 && c <= 0x000d) || c == 0x0085;
}
char32_t to_lower(char32_t c) {
	return c < 0x10000 ? static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))) : c;
}
char32_t to_upper(char32_t c) {
	return c < 0x10000 ? static_cast<char32_t>(std::towupper(static_cast<wint_t>(c))) : c;
}

// Puts a space where the character class changes, then lower-cases. In HTTPRequest the R follows
// an upper-case letter and precedes a lower-case one, giving "http request"; level2boss splits on
// both sides of the 2.
std::u32string separate_compound_words(const std::u32string &s) {
	if (s.empty()) {
		return s;
	}
	std::u32string out;
	size_t start = 0;
	bool prev_upper = is_upper(s[0]);
	bool prev_lower = is_lower(s[0]);
	bool prev_digit = is_digit(s[0]);
	for (size_t i = 1; i < s.size(); ++i) {
		const bool upper = is_upper(s[i]);
		const bool lower = is_lower(s[i]);
		const bool digit = is_digit(s[i]);
		// False for the last character, so the D of Node2D stays with its digit: "node 2d".
		const bool next_lower = i + 1 < s.size() && is_lower(s[i + 1]);
		const bool split = (prev_lower && upper) || ((prev_upper || prev_digit) && upper && next_lower) ||
		                   (prev_digit && lower && next_lower) || ((prev_upper || prev_lower) && digit);
		if (split) {
			out += s.substr(start, i - start) + U" ";
			start = i;
		}
		prev_upper = upper;
		prev_lower = lower;
		prev_digit = digit;
	}
	out += s.substr(start);
	// Lower-casing has to wait until the splits are made, since they depend on case.
	for (char32_t &c : out) {
		if (is_whitespace(c) || c == U'_' || c == U'-' || c == 0x2010 || c == 0x2011) {
			c = U' ';
		}
		c = to_lower(c);
	}
	return out;
}

// Trims characters up to code 32 from both ends, which covers the space and the control characters
// below it.
std::u32string strip_edges(const std::u32string &s) {
	size_t b = 0;
	size_t e = s.size();
	while (b < e && s[b] <= 32) {
		++b;
	}
	while (e > b && s[e - 1] <= 32) {
		--e;
	}
	return s.substr(b, e - b);
}

} // namespace

std::u32string to_pascal_case(const std::u32string &text) {
	const std::u32string words = strip_edges(separate_compound_words(text));
	std::u32string out;
	size_t pos = 0;
	// With no space left, next is the size and pos goes one past it, which ends the loop. Empty
	// text passes once with an empty slice.
	while (pos <= words.size()) {
		size_t next = words.find(U' ', pos);
		if (next == std::u32string::npos) {
			next = words.size();
		}
		std::u32string slice = words.substr(pos, next - pos);
		// Neighbouring separators give empty slices, which have no first letter to change.
		if (!slice.empty()) {
			slice[0] = to_upper(slice[0]);
			out += slice;
		}
		pos = next + 1;
	}
	return out;
}

} // namespace fake::detail
