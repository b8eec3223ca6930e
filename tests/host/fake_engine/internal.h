// The fake engine's own model of engine values, objects and classes. Only the
// fake's sources include this; tests use fake_engine.h.
#pragma once

#include "gdextension/core/interface.h"
#include "records.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fake {
class Engine;
}

namespace fake::detail {

// An ABI violation the real engine would crash on (or corrupt memory with):
// report it loudly and stop, so the test that caused it fails.
[[noreturn]] void fault(const std::string &what);

// The engine's Variant: type at offset 0, 16 bytes of payload from offset 8.
// An Object payload is {ObjectID id; Object *obj;}, so the pointer sits at 16.
struct Object;
struct Var {
	int32_t type;
	int32_t padding;
	alignas(8) unsigned char data[16];
};
static_assert(sizeof(Var) == gde::VARIANT_SIZE);

// The Object payload's fields, read and written bytewise (no type punning).
inline uint64_t var_id(const Var *v) {
	uint64_t id;
	std::memcpy(&id, v->data, sizeof id);
	return id;
}
inline void set_var_id(Var *v, uint64_t id) {
	std::memcpy(v->data, &id, sizeof id);
}
inline Object *var_obj_ptr(const Var *v) {
	Object *o;
	std::memcpy(&o, v->data + 8, sizeof o);
	return o;
}
inline void set_var_obj_ptr(Var *v, Object *o) {
	std::memcpy(v->data + 8, &o, sizeof o);
}

// Heap buffers behind the pointer-sized opaque values. A String or StringName
// slot owns its buffer alone (copies allocate), so a missing destructor leaks
// and a bitwise copy frees twice. A null slot is the empty value, as in the engine.
struct StrBuf {
	std::u32string text;
};
struct NameBuf {
	std::string text;
};
struct NodePathBuf {
	std::string text;
};
// Dictionary and Array share their data between copies, as the engine's do.
struct DictData {
	std::atomic<int> refs{1};
	std::vector<std::pair<Var, Var>> items;
};
struct ArrayData {
	std::atomic<int> refs{1};
	std::vector<Var> items;
};

struct Counters {
	std::atomic<int64_t> strings{0};
	std::atomic<int64_t> string_names{0};
	std::atomic<int64_t> node_paths{0};
	std::atomic<int64_t> dictionaries{0};
	std::atomic<int64_t> arrays{0};
	std::atomic<int64_t> packed_byte_arrays{0};
	std::atomic<int64_t> callables{0};
};
extern Counters counters;

// UTF-8 <-> UTF-32 as the engine converts (invalid bytes become U+FFFD; a NUL ends the text).
std::u32string decode_utf8(const char *data, int64_t size, bool *r_valid);
std::string encode_utf8(std::u32string_view text);

// Opaque value slots.
void string_new(void *slot, std::string_view utf8);
void string_new_u32(void *slot, std::u32string text);
void string_copy(void *slot, const void *src);
void string_destroy(void *slot);
const std::u32string &string_u32(const void *slot);
std::string string_utf8(const void *slot);
void string_assign(void *slot, std::u32string text);

void name_new(void *slot, std::string_view utf8);
void name_copy(void *slot, const void *src);
void name_destroy(void *slot);
std::string name_utf8(const void *slot);
void name_assign(void *slot, std::string_view utf8);

void dict_new(void *slot);
void dict_copy(void *slot, const void *src);
void dict_destroy(void *slot);
DictData &dict_data(const void *slot);
void dict_set(void *slot, const Var &key, const Var &value);

void array_new(void *slot);
void array_copy(void *slot, const void *src);
void array_destroy(void *slot);
ArrayData &array_data(const void *slot);
void array_assign(void *slot, const void *src);

void var_nil(Var *v);
void var_copy(Var *dst, const Var *src);
void var_destroy(Var *v);
void var_assign(Var *dst, const Var *src);
void var_from_bool(Var *v, bool value);
void var_from_int(Var *v, int64_t value);
void var_from_float(Var *v, double value);
void var_from_string(Var *v, std::string_view utf8);
void var_from_name(Var *v, std::string_view utf8);
void var_from_node_path(Var *v, std::string_view text);
void var_from_vector2(Var *v, float x, float y);
// Takes a reference as a first reference is taken (init_ref) when the object is RefCounted.
void var_from_object(Var *v, Object *object);
// The declared return type's empty value, as the engine prepares a validated call's return.
void var_initialize(Var *v, int32_t type);
Object *var_object(const Var *v);
void var_update_object_id(Var *v);
void *var_opaque(Var *v);
std::u32string var_stringify(const Var *v);
bool var_key_equal(const Var &a, const Var &b);
// The engine's conversions used by the to-type constructors and argument checks.
int64_t var_to_int(const Var *v);
double var_to_float(const Var *v);
bool var_to_bool(const Var *v);
void check_var(const void *p, const char *where);

std::u32string to_pascal_case(const std::u32string &text);
std::string num_real(double value, bool is_float32);

// Objects and classes.
struct ClassInfo;

struct EngineBind {
	ClassInfo *owner = nullptr;
	std::string name;
	int64_t hash = 0;
	bool is_static = false;
	std::function<void(Object *self, const void *const *args, void *r_ret)> call;
};

// A method as registered, with the calls the library gave for it.
struct ExtMethod : MethodRecord {
	void *userdata = nullptr;
	gde::ClassMethodCall call = nullptr;
	gde::ClassMethodPtrCall ptrcall = nullptr;
};

struct ClassInfo {
	std::string name;
	ClassInfo *parent = nullptr;
	bool is_ref_counted = false;
	// Engine classes: how to make one (null: not instantiable), and their method binds.
	std::function<Object *()> factory;
	std::map<std::string, std::unique_ptr<EngineBind>> binds;
	// Extension classes.
	bool is_extension = false;
	bool is_virtual = false;
	bool is_abstract = false;
	bool is_exposed = false;
	bool is_runtime = false;
	bool has_icon = false;
	gde::ClassCreateInstance2 create_instance = nullptr;
	gde::ClassFreeInstance free_instance = nullptr;
	gde::ClassGetVirtual2 get_virtual = nullptr;
	void *class_userdata = nullptr;
	std::vector<ExtMethod> methods;
	std::vector<ConstantRecord> constants;
	std::vector<PropertyRecord> properties;
	int children = 0;
	bool registered = true;

	bool inherits(const ClassInfo *other) const;
	// The engine's class tag: an extension class shares its nearest engine ancestor's.
	ClassInfo *native();
	const ExtMethod *find_method(std::string_view method) const;
};

struct Object {
	ClassInfo *native_class = nullptr;
	ClassInfo *extension = nullptr;
	void *extension_instance = nullptr;
	uint64_t id = 0;
	bool engine_owned = false;
	Var script{};

	Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
	virtual ~Object();
	ClassInfo *cls() const { return extension ? extension : native_class; }
	bool is_ref_counted() const { return native_class->is_ref_counted; }
	virtual std::string to_string();
};

// The engine's SafeRefCount pair: refcount starts at 1 and refcount_init at 1 ("not yet referenced").
struct RefCounted : Object {
	std::atomic<uint32_t> refcount{1};
	std::atomic<uint32_t> refcount_init{1};

	bool reference();
	bool unreference();
	bool init_ref();
	bool is_referenced() const { return refcount_init.load() != 1; }
};

struct Resource : RefCounted {
	std::string path;
};

struct Script : Resource {
	std::string global_name;
};

struct Node : Object {
	std::string name;
	std::string to_string() override;
};

// A file as the engine's drivers hold one: a C stream (here unbuffered, with
// `pending` as its buffer, so the fake sees when bytes reach the disk).
struct FileAccess : RefCounted {
	std::FILE *file = nullptr;
	std::string path;          // as the caller named it
	std::string os_path;       // what is open: the temporary file of a diverted WRITE
	std::string save_path;     // a diverted WRITE becomes this file at close
	std::string pending;       // stored, not yet written to the disk
	bool stream_error = false; // the stream's error indicator: once set, it stays
	int64_t last_error = 0;    // what get_error returns: set by each store and read
	// Windows sharing: what this handle does and what it lets others do.
	bool reads = false;
	bool writes = false;
	bool shares_read = true;
	bool shares_write = true;
	// C stdio needs a seek between a read and a write, the engine's file doesn't:
	// the fake seeks only at such a switch, so writes stay buffered as the engine's do.
	enum class Last { none, read, write } last = Last::none;
	void switch_to(Last next) {
		if (last != Last::none && last != next) {
			std::fseek(file, 0, SEEK_CUR);
		}
		last = next;
	}
	~FileAccess() override;
};

// PackedByteArray slots: the bytes live in a block of their own, null when empty.
void packed_bytes_new(void *slot);
void packed_bytes_destroy(void *slot);
std::string_view packed_bytes_view(const void *slot);
// A slot of its own holding a copy of the bytes at `source` (a Variant's copy).
void packed_bytes_copy(void *slot, const void *source);
void packed_byte_array_resize(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr r_return, int count);
uint8_t *packed_byte_array_operator_index(gde::TypePtr p_self, gde::Int p_index);

// Callables made by the library (callable_custom_create2), shared between copies.
void callable_copy(void *slot, const void *src);
void callable_destroy(void *slot);
void callable_call_deferred(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr r_return, int count);
void array_push_back(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr r_return, int count);
gde::ObjectInstanceId object_get_instance_id(gde::ConstObjectPtr p_object);
void callable_custom_create2(gde::TypePtr r_callable, gde::CallableCustomInfo2 *p_info);
void file_access_store_buffer(gde::ObjectPtr p_instance, const uint8_t *p_src, uint64_t p_length);
uint64_t file_access_get_buffer(gde::ConstObjectPtr p_instance, uint8_t *p_dst, uint64_t p_length);

// Deletes the object the way memdelete does: the extension's free_instance first.
void delete_object(Object *object);
// The Ref<T> assignment rules: reference_ptr (init=true) or ref (init=false).
void ref_assign(void *slot, Object *object, bool init);
void ref_release(Object *object);
Object *check_object(const void *p, const char *where);
bool is_live_object(const void *p);

// The one running fake engine (the interface functions are plain C functions).
extern fake::Engine *current;
struct State;
State &state();

} // namespace fake::detail
