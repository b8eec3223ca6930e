/*
 * Turns plain C++ arguments into the engine's ptrcall form, makes the call and converts the result
 * back. Clock, process, editor-hint and singleton-registration calls go through three cached
 * pointers, so load_singletons must succeed before them and forget_singletons ends their use.
 * Path-based file and folder calls are static methods and pass a null object instead. FileHandle
 * and files_in each own one counted engine reference and give it back through release_reference.
 * Strings cross as temporary engine Strings that live until the call returns.
 */
#include "gdextension/classes/engine.h"

#include <utility>

namespace gde {

namespace {

ObjectPtr engine_singleton = nullptr;
ObjectPtr time_singleton = nullptr;
ObjectPtr os_singleton = nullptr;

std::string call_string(EngineMethod id, ObjectPtr self) {
	String result;
	call(id, self, {}, result.ptr());
	return result.utf8();
}

// The engine assigns its return value into the slot, so the slot has to be a constructed
// StringName, here an empty one, and not raw memory.
std::string call_string_name(EngineMethod id, ObjectPtr self) {
	StringName result("");
	call(id, self, {}, result.ptr());
	return string_name_to_utf8(result.ptr());
}

// Gives back the reference a Ref return slot left; the last one destroys the object.
void release_reference(ObjectPtr &object) {
	// An empty slot is a no-op, so moved-from handles and failed opens can be released like the
	// others.
	if (object == nullptr) {
		return;
	}
	Bool last = 0;
	call(EngineMethod::ref_counted_unreference, object, {}, &last);
	// Dropping the count doesn't free the object; the engine only reports that it reached zero,
	// and destroying it is then up to the caller.
	if (last != 0) {
		api.object_destroy(object);
	}
	// Clearing the caller's slot makes a second release harmless.
	object = nullptr;
}

ObjectPtr lookup(const char *name) {
	const StringName singleton(name);
	return api.global_get_singleton(singleton.ptr());
}

} // namespace

bool load_singletons() {
	engine_singleton = lookup("Engine");
	time_singleton = lookup("Time");
	os_singleton = lookup("OS");
	// The lookups have all run by now, so a false result can leave some pointers set;
	// forget_singletons clears them.
	return engine_singleton != nullptr && time_singleton != nullptr && os_singleton != nullptr;
}

void forget_singletons() {
	engine_singleton = nullptr;
	time_singleton = nullptr;
	os_singleton = nullptr;
}

void register_singleton(const StringName &name, ObjectPtr object) {
	// An object argument travels as the address of the variable holding its pointer, while a
	// StringName passes its own storage.
	call(EngineMethod::engine_register_singleton, engine_singleton, {name.ptr(), &object}, nullptr);
}

void unregister_singleton(const StringName &name) {
	call(EngineMethod::engine_unregister_singleton, engine_singleton, {name.ptr()}, nullptr);
}

bool is_editor_hint() {
	Bool editor = 0;
	call(EngineMethod::engine_is_editor_hint, engine_singleton, {}, &editor);
	return editor != 0;
}

void capture_script_backtraces(Array &r_backtraces) {
	const Bool include_variables = 0;
	call(EngineMethod::engine_capture_script_backtraces, engine_singleton, {&include_variables}, r_backtraces.ptr());
}

uint64_t ticks_msec() {
	int64_t ticks = 0;
	call(EngineMethod::time_get_ticks_msec, time_singleton, {}, &ticks);
	return static_cast<uint64_t>(ticks);
}

std::string datetime_string_from_system(bool utc, bool use_space) {
	const Bool utc_arg = utc ? 1 : 0;
	const Bool use_space_arg = use_space ? 1 : 0;
	String result;
	call(EngineMethod::time_get_datetime_string_from_system, time_singleton, {&utc_arg, &use_space_arg}, result.ptr());
	return result.utf8();
}

double unix_time_from_system() {
	double seconds = 0;
	call(EngineMethod::time_get_unix_time_from_system, time_singleton, {}, &seconds);
	return seconds;
}

void print_line(std::string_view line, bool ascii) {
	String text = ascii ? String(line, KnownAscii{}) : String(line);
	// variant_from_string constructs the Variant in place, so it gets raw storage rather than a
	// value that is already built.
	Variant arg(Uninitialized{});
	types.variant_from_string(arg.ptr(), text.ptr());
	Variant unused;
	const ConstTypePtr args[] = {arg.ptr()};
	// print takes any number of arguments, so the line travels as a Variant and not as a bare
	// String.
	utility(UtilityFunction::print)(unused.ptr(), args, 1);
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
	// Without this test a self-move would release the reference first and then take back a null
	// pointer, closing the handle.
	if (this != &other) {
		release();
		object_ = std::exchange(other.object_, nullptr);
	}
	return *this;
}

bool FileHandle::exists(std::string_view path) {
	const String path_arg(path);
	Bool result = 0;
	call(EngineMethod::file_access_file_exists, nullptr, {path_arg.ptr()}, &result);
	return result != 0;
}

int64_t FileHandle::size_of(std::string_view path) {
	const String path_arg(path);
	int64_t size = 0;
	call(EngineMethod::file_access_get_size, nullptr, {path_arg.ptr()}, &size);
	return size;
}

std::string FileHandle::read_text(std::string_view path) {
	const String path_arg(path);
	String text;
	call(EngineMethod::file_access_get_file_as_string, nullptr, {path_arg.ptr()}, text.ptr());
	return text.utf8();
}

FileHandle FileHandle::open(std::string_view path, Mode mode) {
	const String path_arg(path);
	const int64_t mode_arg = mode;
	// The return slot is a Ref; the engine leaves one reference in it for us.
	FileHandle handle;
	call(EngineMethod::file_access_open, nullptr, {path_arg.ptr(), &mode_arg}, &handle.object_);
	// A failed open leaves the slot null, so the returned handle tests false. On success the one
	// reference passes to the caller without touching the count.
	return handle;
}

uint64_t FileHandle::get_length() const {
	int64_t length = 0;
	call(EngineMethod::file_access_get_length, object_, {}, &length);
	return static_cast<uint64_t>(length);
}

void FileHandle::seek(uint64_t position) const {
	const int64_t arg = static_cast<int64_t>(position);
	call(EngineMethod::file_access_seek, object_, {&arg}, nullptr);
}

uint8_t FileHandle::get_8() const {
	// Ptrcall returns every integer as 64 bits, so the slot must be eight bytes wide; a uint8_t
	// variable would be overrun. The byte is cut out afterwards.
	int64_t value = 0;
	call(EngineMethod::file_access_get_8, object_, {}, &value);
	return static_cast<uint8_t>(value);
}

void FileHandle::seek_end(int64_t position) const {
	// The offset counts from the end of the file: 0 is just past the last byte, and in a 10-byte
	// file -1 puts the cursor on byte 9.
	call(EngineMethod::file_access_seek_end, object_, {&position}, nullptr);
}

void FileHandle::store_8(uint8_t value) const {
	const int64_t arg = value;
	// The engine writes a success flag, so it needs a slot even though the value is dropped;
	// write_failed is the way to learn of a failure.
	Bool unused = 0;
	call(EngineMethod::file_access_store_8, object_, {&arg}, &unused);
}

void FileHandle::store_buffer(std::string_view bytes) const {
	api.file_access_store_buffer(object_, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

uint64_t FileHandle::get_buffer(char *buffer, uint64_t length) const {
	return api.file_access_get_buffer(object_, reinterpret_cast<uint8_t *>(buffer), length);
}

void FileHandle::flush() const {
	call(EngineMethod::file_access_flush, object_, {}, nullptr);
}

int64_t FileHandle::get_error() const {
	int64_t error = 0;
	call(EngineMethod::file_access_get_error, object_, {}, &error);
	return error;
}

bool FileHandle::write_failed() const {
	const uint8_t nothing = 0;
	// The empty store has to come before get_error, because it is what brings the stream's error
	// state into the handle's last error.
	api.file_access_store_buffer(object_, &nothing, 0);
	return get_error() != OK;
}

void FileHandle::release() {
	release_reference(object_);
}

int64_t FileHandle::resize(uint64_t length) const {
	const int64_t arg = static_cast<int64_t>(length);
	int64_t error = 0;
	call(EngineMethod::file_access_resize, object_, {&arg}, &error);
	return error;
}

int64_t rename_file(std::string_view from, std::string_view to) {
	const String from_arg(from);
	const String to_arg(to);
	int64_t error = 0;
	call(EngineMethod::dir_access_rename_absolute, nullptr, {from_arg.ptr(), to_arg.ptr()}, &error);
	return error;
}

int64_t remove_file(std::string_view path) {
	const String path_arg(path);
	int64_t error = 0;
	call(EngineMethod::dir_access_remove_absolute, nullptr, {path_arg.ptr()}, &error);
	return error;
}

namespace {

// Shared by the folder calls that take one path and return an Error.
int64_t dir_call(EngineMethod id, std::string_view path) {
	const String path_arg(path);
	int64_t error = 0;
	call(id, nullptr, {path_arg.ptr()}, &error);
	return error;
}

} // namespace

int64_t make_dir(std::string_view path) {
	return dir_call(EngineMethod::dir_access_make_dir_absolute, path);
}

int64_t make_dir_recursive(std::string_view path) {
	return dir_call(EngineMethod::dir_access_make_dir_recursive_absolute, path);
}

bool dir_exists(std::string_view path) {
	const String path_arg(path);
	Bool result = 0;
	call(EngineMethod::dir_access_dir_exists_absolute, nullptr, {path_arg.ptr()}, &result);
	return result != 0;
}

std::vector<std::string> files_in(std::string_view folder) {
	const String path_arg(folder);
	ObjectPtr dir = nullptr; // a Ref return slot, as FileAccess.open's
	call(EngineMethod::dir_access_open, nullptr, {path_arg.ptr()}, &dir);
	std::vector<std::string> names;
	// Nothing was opened, so there is no reference to give back on this path.
	if (dir == nullptr) {
		return names;
	}
	int64_t error = 0;
	call(EngineMethod::dir_access_list_dir_begin, dir, {}, &error);
	if (error == FileHandle::OK) {
		// get_next returns an empty string after the last entry, which ends the loop. A folder
		// holding a.log, the subfolder old and b.log gives a.log and b.log.
		for (std::string name = call_string(EngineMethod::dir_access_get_next, dir); !name.empty();
		        name = call_string(EngineMethod::dir_access_get_next, dir)) {
			Bool is_dir = 0;
			// This asks about the entry get_next returned last, so it must come before the next
			// step of the loop.
			call(EngineMethod::dir_access_current_is_dir, dir, {}, &is_dir);
			if (is_dir == 0) {
				// Moving from the name is fine here, because the loop step assigns it anew before
				// it is read again.
				names.push_back(std::move(name));
			}
		}
		call(EngineMethod::dir_access_list_dir_end, dir, {}, nullptr);
	}
	// Reached whether or not the listing could begin, so the reference from the open is returned
	// either way.
	release_reference(dir);
	return names;
}

int64_t process_id() {
	int64_t pid = 0;
	call(EngineMethod::os_get_process_id, os_singleton, {}, &pid);
	return pid;
}

void delay_usec(int64_t usec) {
	call(EngineMethod::os_delay_usec, os_singleton, {&usec}, nullptr);
}

ScriptOf::ScriptOf(ObjectPtr object) {
	call(EngineMethod::object_get_script, object, {}, holder_.ptr());
	ObjectPtr attached = variant_to_object(holder_.ptr());
	// The stored pointer is borrowed from holder_, so what script() returns must not be used after
	// this ScriptOf is gone, unless something else keeps the script alive.
	script_ = is_script(attached) ? attached : nullptr;
}

bool is_script(ConstObjectPtr object) {
	return is_instance_of(object, KnownClass::script);
}

std::string class_of(ObjectPtr object) {
	return call_string(EngineMethod::object_get_class, object);
}

std::string script_global_name(ObjectPtr script) {
	// A script that declares no class_name gives an empty string.
	return call_string_name(EngineMethod::script_get_global_name, script);
}

std::string resource_path(ObjectPtr resource) {
	return call_string(EngineMethod::resource_get_path, resource);
}

std::string node_name(ObjectPtr node) {
	return call_string_name(EngineMethod::node_get_name, node);
}

std::string to_pascal_case(std::string_view text) {
	// Not const, because a builtin method takes its base value through a mutable pointer. As an
	// example, player_controller comes back as PlayerController.
	String self(text);
	String result;
	builtin(BuiltinMethod::string_to_pascal_case)(self.ptr(), nullptr, result.ptr(), 0);
	return result.utf8();
}

void for_each_pair(ConstTypePtr dictionary, const std::function<void(ConstVariantPtr, ConstVariantPtr)> &visit) {
	// Builtin methods assign their result into a constructed value.
	alignas(8) unsigned char keys[ARRAY_SIZE];
	types.array_constructor(keys, nullptr);
	builtin(BuiltinMethod::dictionary_keys)(const_cast<TypePtr>(dictionary), nullptr, keys, 0);
	// Destroys the key array on every way out, an exception thrown by visit included.
	struct ArrayGuard {
		void *array;
		~ArrayGuard() { types.array_destructor(array); }
	} guard{keys};
	int64_t count = 0;
	builtin(BuiltinMethod::array_size)(keys, nullptr, &count, 0);
	for (int64_t i = 0; i < count; ++i) {
		// The key points into the local array and the value into the dictionary, so visit must
		// copy what it wants to keep after it returns.
		ConstVariantPtr key = api.array_operator_index_const(keys, i);
		ConstVariantPtr value = api.dictionary_operator_index_const(dictionary, key);
		if (key != nullptr && value != nullptr) {
			visit(key, value);
		}
	}
}

} // namespace gde
