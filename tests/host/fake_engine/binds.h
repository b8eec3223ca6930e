// Shared by the sources that define engine classes: making an engine object,
// and the ptrcall encodings of bind arguments and returns (bool one byte,
// every int 64-bit, String/StringName by pointer to the value).
#pragma once

#include "state.h"

#include <cstdint>
#include <string>

namespace fake::detail {

template <typename T>
Object *make_object(State &s, const std::string &cls) {
	ClassInfo *info = s.find_class(cls);
	if (info == nullptr) {
		fault("class " + cls + " does not exist yet");
	}
	auto *o = new T;
	o->native_class = info;
	const uint64_t serial = s.next_id.fetch_add(1);
	// The engine's ObjectID marks reference-counted objects in its top bit.
	o->id = info->is_ref_counted ? (serial | (uint64_t(1) << 63)) : serial;
	std::lock_guard lock(s.objects_mutex);
	s.objects.insert(o);
	return o;
}

inline void need_ret(void *r_ret, const std::string &what) {
	if (r_ret == nullptr) {
		fault(what + ": ptrcall with a null return slot for a method that returns a value");
	}
}

inline bool arg_bool(const void *const *args, int i) {
	return *static_cast<const uint8_t *>(args[i]) != 0;
}
inline int64_t arg_int(const void *const *args, int i) {
	return *static_cast<const int64_t *>(args[i]);
}
inline const void *arg_ptr(const void *const *args, int i, const char *what) {
	if (args == nullptr || args[i] == nullptr) {
		fault(std::string(what) + ": null argument pointer");
	}
	return args[i];
}

inline void ret_bool(void *r_ret, bool value, const char *what) {
	need_ret(r_ret, what);
	*static_cast<uint8_t *>(r_ret) = value ? 1 : 0;
}
inline void ret_int(void *r_ret, int64_t value, const char *what) {
	need_ret(r_ret, what);
	*static_cast<int64_t *>(r_ret) = value;
}
inline void ret_string(void *r_ret, const std::string &value, const char *what) {
	need_ret(r_ret, what);
	string_assign(r_ret, decode_utf8(value.data(), static_cast<int64_t>(value.size()), nullptr));
}
inline void ret_name(void *r_ret, const std::string &value, const char *what) {
	need_ret(r_ret, what);
	name_assign(r_ret, value);
}

} // namespace fake::detail
