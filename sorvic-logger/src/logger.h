// The object behind the "Log" singleton: configuration, the entry pipeline,
// the log file sink with its buffer, and the console line.
#pragma once

#include "builder.h"
#include "entry.h"
#include "gdextension/class_binding.h"
#include "gdextension/engine.h"
#include "level.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvic_logger::logger {

inline constexpr std::string_view DEFAULT_PATH = "user://logs/game.jsonl";
inline constexpr std::string_view DEFAULT_FORMAT = "{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}";
inline constexpr uint64_t DEFAULT_BUFFER_SIZE = 32;
inline constexpr uint64_t DEFAULT_TAG_WIDTH = 32;
inline constexpr bool DEFAULT_ENABLE_JSONL = true;
inline constexpr level::Level DEFAULT_SUPPRESSION = level::Level::VERBOSE;
inline constexpr bool DEFAULT_CAPTURE_ENGINE_ERRORS = false;
// The padded tag column, tag_width + 2 code points, may not be wider than this.
inline constexpr uint64_t TAG_COLUMN_CEILING = 65535;
inline constexpr std::string_view SUPPRESSION_NOTICE = "Log: suppressing: ";
// Log file rotation: no size limit, and five files in all once there is one.
inline constexpr int32_t DEFAULT_MAX_FILE_SIZE_KB = 0;
inline constexpr int32_t DEFAULT_MAX_FILES = 5;

// Raised when the tag column can't be built; the release reports it.
class TagColumnError : public std::length_error {
public:
	using std::length_error::length_error;
};

// The console line of a record, through the template (pure; no engine).
std::string render_line(std::string_view format, uint64_t tag_width, const entry::JsonLogEntry &record);
// The same line by the seven replacements applied one after the other: the
// rule itself, and the way taken where inserted text could form a placeholder.
std::string render_line_step_by_step(std::string_view format, uint64_t tag_width, const entry::JsonLogEntry &record);

// The console template, split into literal text and placeholders once, when it
// is set, so that a line is rendered in one pass. Assigned and read as the
// template's text.
class LineTemplate {
public:
	explicit LineTemplate(std::string_view format) { assign(format); }
	LineTemplate &operator=(std::string_view format) {
		assign(format);
		return *this;
	}
	LineTemplate &operator=(const std::string &format) { return *this = std::string_view(format); }
	operator const std::string &() const { return text_; }
	operator std::string_view() const { return text_; }
	const std::string &text() const { return text_; }

	// Appends the line of `record` to `out`; throws TagColumnError past the ceiling.
	void render(const entry::JsonLogEntry &record, uint64_t tag_width, std::string &out) const;

private:
	enum class Part : uint8_t { literal, timestamp, tag_column, tag, level, message, ticks_msec, attached };
	struct Segment {
		Part part;
		uint32_t begin; // a literal's place in text_
		uint32_t length;
	};
	void assign(std::string_view format);

	std::string text_;
	std::vector<Segment> segments_;
	// False when a "{" stands outside every placeholder: with the text a step
	// inserts it could form one, so lines go step by step.
	bool one_pass_ = true;
};
// The suppression notice line, by its own replacement order (pure; no engine).
std::string render_suppression_notice(
        std::string_view format, std::string_view message, uint64_t ticks_msec, std::string_view timestamp);
// Current UTC date and time, "YYYY-MM-DDTHH:MM:SSZ": the engine's system
// clock (Time.get_unix_time_from_system), read at each call, written as the
// engine writes its system date-time.
std::string format_iso8601();
inline constexpr size_t ISO8601_SIZE = 20;
// The UTC text of a whole second since 1970 (pure); false for a year outside 0..9999.
bool utc_text_of(int64_t unix_seconds, char (&text)[ISO8601_SIZE]);

class Logger : public gde::Instance {
public:
	explicit Logger(gde::ObjectPtr owner);
	~Logger() override;

	// Script interface of "Log".
	static std::string default_path();
	static std::string default_format();
	static std::string level_name(level::Level level);
	void suppress(level::Level level);
	void set_log_path(std::string path);
	void set_enable_jsonl(bool enable);
	std::string get_log_path() const;
	void set_text_format(std::string format);
	std::string get_text_format() const;
	void set_buffer_size(int32_t size);
	int32_t get_buffer_size() const;
	void set_tag_width(int32_t width);
	int32_t get_tag_width() const;
	void set_tag_suppression(std::string tag, level::Level level);
	void clear_tag_suppression(std::string tag);
	gde::IntDictionary get_tag_suppressions() const;
	// The level gate: the tag's own level when it has one, else `suppression`.
	bool passes(level::Level level, std::string_view tag) const;
	// Whether no tag lets `level` through; read without the lock, so that such
	// an entry is dropped without taking it.
	bool below_every_gate(level::Level level) const { return level < lowest_gate_.load(std::memory_order_relaxed); }
	// Start-up configuration: the path only, no file is opened.
	void use_log_path(std::string path);
	int32_t get_buffer_count() const;
	void drain();
	void open_log();
	int64_t get_suppression() const;
	void set_suppression(level::Level suppression);
	void set_max_file_size_kb(int32_t size_kb);
	int32_t get_max_file_size_kb() const;
	void set_max_files(int32_t count);
	int32_t get_max_files() const;
	void set_capture_engine_errors(bool enable);
	bool get_capture_engine_errors() const;
	// The same, without the object's lock: read by engine loggers on any thread.
	bool captures_engine_errors() const noexcept { return capture_engine_errors_.load(std::memory_order_relaxed); }

	// The pipeline; the caller holds this object's lock shared.
	void flush_builder(builder::LogBuilder entry);
	std::string render_text_stream(const entry::JsonLogEntry &record) const;
	static void write_to_console(std::string_view level_name, const std::string &line);
	void flush_buffer();
	// `r_length`, when given, receives the length of the file as opened.
	static gde::FileHandle open_log_file(std::string_view path, uint64_t *r_length = nullptr);

	// The process is crashing, on this thread: write what the buffer holds,
	// after what the file holds, taking no lock that may never come free (one
	// this thread holds is skipped, with what it guards). Never throws.
	void flush_on_crash() noexcept;
	// Whether this thread is inside a step that holds the buffer lock.
	bool busy_on_this_thread() const noexcept { return buffer_mutex_.held_by_this_thread(); }

private:
	// These run under the file lock.
	void open_held_file();
	void rotate_log_file();

	std::string log_path_{DEFAULT_PATH};
	LineTemplate text_format_{DEFAULT_FORMAT};
	uint64_t buffer_size_ = DEFAULT_BUFFER_SIZE;
	uint64_t tag_width_ = DEFAULT_TAG_WIDTH;
	bool enable_jsonl_ = DEFAULT_ENABLE_JSONL;
	level::Level suppression_ = DEFAULT_SUPPRESSION;
	std::map<std::string, level::Level, std::less<>> tag_suppressions_;
	// The lowest of `suppression_` and the tags' levels, kept by their setters.
	std::atomic<level::Level> lowest_gate_{DEFAULT_SUPPRESSION};
	void update_lowest_gate();

	int32_t max_file_size_kb_ = DEFAULT_MAX_FILE_SIZE_KB;
	int32_t max_files_ = DEFAULT_MAX_FILES;

	std::atomic<bool> capture_engine_errors_{DEFAULT_CAPTURE_ENGINE_ERRORS};

	mutable gde::OwnedMutex buffer_mutex_;
	std::vector<entry::JsonLogEntry> buffer_;
	gde::OwnedMutex file_mutex_;
	gde::FileHandle log_file_;
	// With a handle held (always opened from log_path_): where its writes end.
	uint64_t held_size_ = 0;
};

extern const gde::ClassSpec LOG_CLASS;

// The one Logger behind the singleton "Log". The engine can make more of the
// class (ClassDB.instantiate("Log")); those are plain objects whose free
// leaves the singleton alone.
Logger *create_singleton();
// Teardown's end of the singleton: destroys it, unless a script freed it
// already (Log.free()), in which case it was written and destroyed then.
void destroy_singleton(Logger *logger);

} // namespace sorvic_logger::logger
