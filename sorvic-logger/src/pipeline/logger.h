// The object behind the "Log" singleton: configuration, the entry pipeline
// with its buffer, and the crash path. The console line is line_template's, the
// file the log_file sink's, the registration log_class's.
#pragma once

#include "gdextension/classes/engine.h"
#include "gdextension/core/class_binding.h"
#include "output/live.h"
#include "output/log_file.h"
#include "pipeline/builder.h"
#include "record/console_text.h"
#include "record/context_ring.h"
#include "record/entry.h"
#include "record/level.h"
#include "record/line_template.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sorvic_logger::pipeline {

// ---- Locks ----
//
// lock                  what it guards                               who takes it
// object lock           the configuration below (log path, template, every script call of "Log": exclusive for a
//   (instance_lock(),   tag width, buffer size, gates, file limits)  non-const method, shared for a const one, none
//   a TargetLock:                                                    for a static one. Its reader side is the
//   an RwLock and the                                                release count: a release, a captured engine
//   release count)                                                   error and a new entry's gate question before
//                                                                    it finds its caller read the configuration
//                                                                    counted, without the RwLock; an exclusive hold
//                                                                    of the singleton's waits the counted ones out
//                                                                    first, and those that come meanwhile wait off
//                                                                    the count until it ends
// file_mutex_           log_file_: the handle and where its writes   set_log_path, open_log, get_log_file_path,
//   (OwnedMutex)        end, the instance claim; the path is written a batch from its taking to the end of its
//                       under this and the exclusive object lock, so file work, the crash path
//                       either may read it. batch_: the batch in hand
// buffer_mutex_         buffer_ and what is known of it: its count,  adding a record, taking a batch,
//   (OwnedMutex)        the last record's ticks, its generation;     get_buffer_count, keeping an entry in
//                       the context ring                             the ring, resizing it, the crash path
// release count         the release target: a counted release sees   each release (but one below every gate
//   (builder.cpp)       the singleton stay, and its configuration    while no thread holds the object lock),
//                       hold still                                   capture and gate question; clearing the
//                                                                    target waits the count out, so does a change
// registry lock         the registered classes                       registration and teardown (exclusive); making
//   (class_registry)                                                 an object (counted, or shared in a change)
// live channel lock     the live channel: what is grouped, the next  sending a record (around the engine's
//   (live.cpp)          sequence number, the end-of-frame call       send_message, so numbers go out in order),
//                                                                    the end-of-frame call, teardown
//
// Nesting, outermost first: object lock, file_mutex_, buffer_mutex_; the live
// channel lock is taken with at most the object lock held, never with the other two. The
// buffer lock is held only around taking from or adding to the buffer, never
// across a call out; a record is serialised before it is taken, except the
// context ring's, which an error or the crash path writes into the buffer or
// batch under it (pure code: the ring and the buffer must agree). A batch is
// taken under the file lock, so batches reach the file in the order they left
// the buffer.
//
// Only tried, never waited for: every lock the crash path (flush_on_crash)
// takes, each for a while and then given up; it also takes the object lock's
// RwLock under file_mutex_, out of order, which only a try may do. Counted, it
// doesn't wait for a change to end; it reads the file-output switch, an
// atomic, without the object lock.
//
// Re-entry guards (a thread never waits on a lock it holds itself):
// - RwLock refuses a request that conflicts with this thread's own hold, and
//   TargetLock takes a thread inside a release for a shared holder: a script
//   call from inside the logger's own output that would change the
//   configuration is refused and reported, a getter is answered; a release
//   already counted goes on whatever change waits for it.
// - writing_batch (logger.cpp): set while this thread writes a batch; a flush
//   re-entered from a report below returns, leaving the records buffered, and
//   the crash path writes nothing on that thread.
// - file_mutex_ / buffer_mutex_ held_by_this_thread(): flush_buffer and the
//   crash path return instead of waiting; busy_on_this_thread() keeps a
//   captured engine error out of the pipeline while this thread holds the buffer.
// - locked_by_this_thread(): a release by the thread that holds the object
//   lock is reported, not handed over; a captured error then goes on under
//   that hold.
// - holding_channel (live.cpp): a record made while this thread sends (an
//   engine error raised inside send_message) is not sent; its number is
//   skipped, so the editor counts it as lost.
// - gde::reporting_on_this_thread(): the engine sink ignores the library's own
//   error reports, so they never come back as records.

inline constexpr std::string_view DEFAULT_PATH = "user://logs/game.jsonl";
inline constexpr uint64_t DEFAULT_BUFFER_SIZE = 32;
inline constexpr bool DEFAULT_ENABLE_JSONL = true;
inline constexpr record::Level DEFAULT_SUPPRESSION = record::Level::VERBOSE;
inline constexpr bool DEFAULT_CAPTURE_ENGINE_ERRORS = false;
// Where script entries were made: in file records, and as the reporting site of console warnings and errors.
inline constexpr bool DEFAULT_RECORD_SOURCE = false;
inline constexpr bool DEFAULT_TIMESTAMP_MSEC = false;
inline constexpr bool DEFAULT_REPORT_SCRIPT_SITE = false;
inline constexpr bool DEFAULT_RAW_CONSOLE_TEXT = false;
// The entries kept in memory to go ahead of an error: none.
inline constexpr int32_t DEFAULT_CONTEXT_SIZE = 0;

class Logger : public gde::ObjectInstance, public pipeline::ReleaseTarget {
public:
	explicit Logger(gde::ObjectPtr owner);
	~Logger() override;
	// The lock every script call of "Log" takes (see the table above).
	pipeline::TargetLock &instance_lock() { return lock_; }

	// Script interface of "Log".
	static std::string default_path();
	static std::string default_format();
	static std::string level_name(record::Level level);
	void suppress(record::Level level);
	void set_log_path(std::string path);
	void set_enable_jsonl(bool enable);
	bool get_enable_jsonl() const;
	std::string get_log_path() const;
	// The file this process writes for the log path (log_claim tells which).
	std::string get_log_file_path() const;
	void set_text_format(std::string format);
	std::string get_text_format() const;
	void set_buffer_size(int32_t size);
	int32_t get_buffer_size() const;
	void set_tag_width(int32_t width);
	int32_t get_tag_width() const;
	void set_tag_suppression(std::string tag, record::Level level);
	void clear_tag_suppression(std::string tag);
	gde::IntDictionary get_tag_suppressions() const;
	// The level gate: the tag's own level when it has one, else `suppression`.
	bool passes(record::Level level, std::string_view tag) const;
	// Whether the pipeline has nothing to do with an entry of `level`: no tag
	// lets it through and no context ring keeps it. Read without the lock, so
	// that such an entry is dropped without taking it.
	bool below_every_gate(record::Level level) const override {
		return level < lowest_gate_.load(std::memory_order_relaxed);
	}
	bool passes_gates(record::Level level, std::string_view tag) const noexcept override;
	// Start-up configuration: the path only, no file is opened.
	void use_log_path(std::string path);
	int32_t get_buffer_count() const;
	void drain();
	void open_log();
	int64_t get_suppression() const;
	void set_suppression(record::Level suppression);
	void set_max_file_size_kb(int32_t size_kb);
	int32_t get_max_file_size_kb() const;
	void set_max_files(int32_t count);
	int32_t get_max_files() const;
	// How many of the most recent entries, those the gates stop included, are
	// kept to be written ahead of the next error or a crash.
	void set_context_size(int32_t count);
	int32_t get_context_size() const;
	void set_capture_engine_errors(bool enable);
	bool get_capture_engine_errors() const;
	// The same, without the object's lock: read by engine loggers on any thread.
	bool captures_engine_errors() const noexcept override {
		return capture_engine_errors_.load(std::memory_order_relaxed);
	}
	// Start-up configuration (Project Settings only).
	void use_record_source(bool enable) { record_source_ = enable; }
	bool records_source() const { return record_source_; }
	void use_report_script_site(bool enable) { report_script_site_ = enable; }
	bool reports_script_site() const { return report_script_site_; }
	// The console line shows an entry's texts as they are, controls and line breaks included.
	void use_raw_console_text(bool enable) { raw_console_text_ = enable; }
	bool raw_console_text() const { return raw_console_text_; }
	void use_timestamp_msec(bool enable) { timestamp_msec_ = enable; }
	bool writes_timestamp_msec() const { return timestamp_msec_; }
	// Once configured: asks whether the engine's debugger is active, and so
	// which entries need to know where they were made.
	void start_live();
	bool live() const { return live_.active(); }

	// The release of an entry: counted, with the configuration held still.
	bool locked_by_this_thread() const override;
	void take_released(pipeline::LogBuilder &entry, OwnHold own_hold = OwnHold::refuse) override;

	// The pipeline; the caller is counted as a release, or holds this object's lock.
	// Takes what the entry holds; it is left without a level.
	void flush_builder(pipeline::LogBuilder &entry);
	std::string render_text_stream(const record::RecordView &record) const {
		std::string line;
		with_console_line(record, [&](std::string_view text, bool) { line.assign(text); });
		return line;
	}
	// Hands the record's console line to `use` (and whether it is known to be
	// ASCII without NUL): its texts made safe unless the raw text is asked for.
	template <typename Use>
	void with_console_line(const record::RecordView &record, Use &&use) const {
		if (raw_console_text_ || record.plain || record::console_plain(record)) {
			text_format_.with_line(record, tag_width_, std::forward<Use>(use));
		} else {
			text_format_.with_line(record::console_record(record), tag_width_, std::forward<Use>(use));
		}
	}
	// A WARNING, ERROR or FATAL line names `site` as its reporting site when
	// given, else the console writer.
	static void write_to_console(
	        record::Level level, std::string_view line, const record::Source *site = nullptr, bool ascii = false);
	void flush_buffer();

	// The process may be crashing, on this thread: write what the buffer holds
	// now, to the file at the path as a batch would, taking no lock that may
	// never come free (one this thread holds is skipped, with what it guards).
	// Nothing changes after it: the sign may be a message's text alone, and a
	// game that goes on logs on. Never throws.
	void flush_on_crash() noexcept override;
	// Whether this thread is inside a step that holds the buffer lock.
	bool busy_on_this_thread() const noexcept override { return buffer_mutex_.held_by_this_thread(); }

private:
	pipeline::TargetLock lock_;
	record::LineTemplate text_format_{record::DEFAULT_FORMAT};
	uint64_t buffer_size_ = DEFAULT_BUFFER_SIZE;
	uint64_t tag_width_ = record::DEFAULT_TAG_WIDTH;
	// Set under the exclusive lock; an atomic so the crash path may read it without.
	std::atomic<bool> enable_jsonl_{DEFAULT_ENABLE_JSONL};
	bool file_output() const noexcept { return enable_jsonl_.load(std::memory_order_relaxed); }
	record::Level suppression_ = DEFAULT_SUPPRESSION;
	std::map<std::string, record::Level, std::less<>> tag_suppressions_;
	// The lowest of `suppression_` and the tags' levels, kept by their setters;
	// VERBOSE while the context ring is on.
	std::atomic<record::Level> lowest_gate_{DEFAULT_SUPPRESSION};
	size_t context_size_ = DEFAULT_CONTEXT_SIZE;
	void update_lowest_gate();

	std::atomic<bool> capture_engine_errors_{DEFAULT_CAPTURE_ENGINE_ERRORS};
	bool record_source_ = DEFAULT_RECORD_SOURCE;
	bool report_script_site_ = DEFAULT_REPORT_SCRIPT_SITE;
	bool raw_console_text_ = DEFAULT_RAW_CONSOLE_TEXT;
	bool timestamp_msec_ = DEFAULT_TIMESTAMP_MSEC;
	// While it is active every record is also written at once: the editor's
	// Stop ends the game with SIGKILL.
	output::LiveChannel live_;

	// Where a record goes, as read once for it.
	struct Outputs {
		bool live;  // the live channel
		bool file;  // the buffer, while file output is on
		bool error; // an ERROR or FATAL record: brings the context ring's waiting records along, ahead of it
	};
	// Serialises the record once for both: sends its JSON text on the live
	// channel and adds its line to the buffer, as `to` says. Returns how many
	// records the buffer then holds (the count without it when it can't be
	// serialised, which is reported).
	size_t send_and_buffer(const record::RecordView &record, Outputs to, const record::Source *site);

	// The record of the entry: the clock read, its texts taken.
	record::JsonLogEntry make_record(record::Level level, pipeline::LogBuilder &entry) const;
	// An entry the gates stopped, into the context ring.
	void keep_context(record::Level level, pipeline::LogBuilder &entry);

	// Moves the buffer into batch_; under both the file and the buffer lock.
	// Returns the generation of the batch.
	uint64_t take_batch();

	mutable gde::OwnedMutex buffer_mutex_;
	// The buffered records, each as its line of the log file, in arrival order.
	std::string buffer_;
	size_t buffer_count_ = 0;
	uint64_t buffer_last_ticks_ = 0;
	// One for each batch taken: where a kept entry came among the buffered lines.
	uint64_t buffer_generation_ = 0;
	record::ContextRing context_;
	gde::OwnedMutex file_mutex_;
	output::LogFile log_file_{DEFAULT_PATH};
	// The batch being written; emptied after, its room handed to the buffer by the next batch.
	std::string batch_;
};

} // namespace sorvic_logger::pipeline
