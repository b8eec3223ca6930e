// Typed calls of the engine methods the library uses, with the engine's
// ptrcall encodings in one place.
#pragma once

#include "gdextension/variant/values.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gde {

// Finds the Engine and Time singletons; looked up at the scene level, where "Log" starts using them.
bool load_singletons();
void forget_singletons();

void register_singleton(const StringName &name, ObjectPtr object);
void unregister_singleton(const StringName &name);
// True in the editor (a tool script's view), false in the running game.
bool is_editor_hint();

// Engine.capture_script_backtraces(false) into `r_backtraces`: one ScriptBacktrace per script language.
void capture_script_backtraces(Array &r_backtraces);

uint64_t ticks_msec();
std::string datetime_string_from_system(bool utc, bool use_space);
// Seconds since 1970-01-01 UTC, with their fraction: the clock behind the system date-time.
double unix_time_from_system();

// Plain console line through the engine's print(); `ascii` when the line is
// known to be ASCII without NUL.
void print_line(std::string_view line, bool ascii = false);

// A counted reference to an engine FileAccess; dropping it closes the file
// once no one else holds it.
class FileHandle {
public:
	enum Mode : int64_t { READ = 1, WRITE = 2, READ_WRITE = 3, WRITE_READ = 7 };
	// The engine's Error values that file calls return.
	enum Error : int64_t { OK = 0, ERR_FILE_EOF = 18, ERR_ALREADY_EXISTS = 32 };

	FileHandle() = default;
	FileHandle(const FileHandle &) = delete;
	FileHandle &operator=(const FileHandle &) = delete;
	FileHandle(FileHandle &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
	FileHandle &operator=(FileHandle &&other) noexcept;
	~FileHandle() { release(); }

	static bool exists(std::string_view path);
	// The size of the file at the path, read from the file system (the engine
	// reports an error for a path that is no regular file: ask `exists` first).
	static int64_t size_of(std::string_view path);
	// The whole file as UTF-8 text; empty when it can't be read.
	static std::string read_text(std::string_view path);
	static FileHandle open(std::string_view path, Mode mode);

	explicit operator bool() const { return object_ != nullptr; }
	uint64_t get_length() const;
	void seek(uint64_t position) const;
	uint8_t get_8() const;
	void seek_end(int64_t position) const;
	void store_8(uint8_t value) const;
	// The bytes as they are, straight from ours (the interface's own call: no engine array).
	void store_buffer(std::string_view bytes) const;
	// Up to `length` bytes read into `buffer`; returns how many were there.
	uint64_t get_buffer(char *buffer, uint64_t length) const;
	void flush() const;
	// What the last operation of this handle left: OK or the engine's Error.
	int64_t get_error() const;
	// Whether a write of this handle failed, a flush's included: the stream's
	// error indicator, which stays once set. A store of nothing asks it (the
	// engine's check after every store) and touches nothing else, with no call
	// to the system.
	bool write_failed() const;
	// Cuts or extends the file to `length` bytes; returns the engine's Error.
	int64_t resize(uint64_t length) const;

private:
	void release();
	ObjectPtr object_ = nullptr;
};

// DirAccess statics on a path in the engine's syntax; each returns the engine's Error.
int64_t rename_file(std::string_view from, std::string_view to);
int64_t remove_file(std::string_view path);
// Makes one folder: ERR_ALREADY_EXISTS when it is there, so a claim can't be made twice.
int64_t make_dir(std::string_view path);
// Makes the folder and every missing one above it; OK when they all exist.
int64_t make_dir_recursive(std::string_view path);
bool dir_exists(std::string_view path);
// The names of the files (not folders) in a folder; none when it can't be opened.
std::vector<std::string> files_in(std::string_view folder);

int64_t process_id();
// Pauses the calling thread (OS.delay_usec).
void delay_usec(int64_t usec);

// Script and object facts used to derive tags.
class ScriptOf {
public:
	explicit ScriptOf(ObjectPtr object); // the object's attached script, if any
	ObjectPtr script() const { return script_; }

private:
	Variant holder_; // owns the reference get_script returned
	ObjectPtr script_ = nullptr;
};

bool is_script(ConstObjectPtr object);
std::string class_of(ObjectPtr object);
std::string script_global_name(ObjectPtr script);
std::string resource_path(ObjectPtr resource);
std::string node_name(ObjectPtr node);
std::string to_pascal_case(std::string_view text);

// Every key/value pair of a Dictionary, in the dictionary's own order.
void for_each_pair(ConstTypePtr dictionary, const std::function<void(ConstVariantPtr, ConstVariantPtr)> &visit);

} // namespace gde
