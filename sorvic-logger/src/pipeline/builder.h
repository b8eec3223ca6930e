// The pending entry: one log entry while it is assembled. It is written at
// most once, when it is destroyed with a level set.
#pragma once

#include "gdextension/core/rw_lock.h"
#include "gdextension/variant/values.h"
#include "record/entry.h"
#include "record/level.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvic_logger::pipeline {

inline constexpr char RELEASE_FAILED_MESSAGE[] = "LogBuilder flush aborted due to panic; log entry dropped";
inline constexpr char LOG_FREED_MESSAGE[] =
        "\"Log\" was freed by a script; log entries released from now on are dropped";

// The tag or the message of a pending entry: its UTF-8 text, or a counted copy
// of the engine String it is read from once the entry is written. An entry that
// is dropped never reads it.
class EntryText {
public:
	// Not defaulted: a value-initialized entry would first zero the room of the
	// kept characters, every time.
	EntryText() noexcept {}
	explicit EntryText(std::string &&utf8) : utf8_(std::move(utf8)) {}

	void set(std::string &&utf8) {
		held_.reset();
		utf8_ = std::move(utf8);
	}

	void keep_unread(gde::ConstStringPtr string) {
		utf8_.clear();
		held_.assign(string);
	}
	const std::string &utf8() const {
		read_held();
		return utf8_;
	}
	std::string take() {
		read_held();
		return std::move(utf8_);
	}

private:
	void read_held() const {
		if (held_.has_value()) {
			utf8_ = held_.utf8();
			held_.reset();
		}
	}
	// Read under a const look: the entry is one thread's while it is looked at.
	mutable std::string utf8_;
	mutable gde::StringCopy held_;
};

class LogBuilder {
public:
	// An entry whose tag is yet to come (set_tag_unread). Not defaulted, as
	// EntryText's.
	LogBuilder() noexcept {}
	// Texts taken by reference: each is moved once, into its place.
	explicit LogBuilder(std::string &&tag);
	LogBuilder(std::string &&tag, record::Level level, std::string &&message);
	LogBuilder(LogBuilder &&other) noexcept;
	LogBuilder &operator=(LogBuilder &&other) noexcept;
	LogBuilder(const LogBuilder &) = delete;
	LogBuilder &operator=(const LogBuilder &) = delete;
	// Release: an entry with a level goes to the "Log" singleton's pipeline.
	~LogBuilder();

	void set_level(record::Level level, std::string &&message);
	LogBuilder &attach(std::string &&key, std::string &&value);
	// The same texts taken from engine Strings, read only if the entry is written.
	void set_tag_unread(gde::ConstStringPtr tag) { tag_.keep_unread(tag); }
	void set_level_unread(record::Level level, gde::ConstStringPtr message);

	const std::string &tag() const { return tag_.utf8(); }
	const std::optional<record::Level> &level() const { return level_; }
	std::optional<std::string> message() const {
		return message_ ? std::optional<std::string>(message_->utf8()) : std::nullopt;
	}
	// The message's text, empty without one: valid while the entry keeps it.
	std::string_view message_text() const { return message_ ? std::string_view(message_->utf8()) : std::string_view(); }
	const record::Attached &attached() const { return attached_; }
	// Where the entry was made, when it is known.
	void set_source(record::Source source) { source_ = std::move(source); }
	const std::optional<record::Source> &source() const { return source_; }
	std::optional<record::Source> take_source() { return std::exchange(source_, std::nullopt); }
	// A quiet entry prints no console line (its text was printed already, by the engine).
	void set_quiet() { quiet_ = true; }
	bool quiet() const { return quiet_; }

	// Taking the level out first is what keeps a handed-over entry from being
	// handed over again when it is destroyed.
	std::optional<record::Level> take_level() { return std::exchange(level_, std::nullopt); }
	std::string take_tag() { return tag_.take(); }
	std::string take_message() {
		std::string text = message_ ? message_->take() : std::string();
		message_.reset();
		return text;
	}
	record::Attached take_attached() { return std::move(attached_); }
	// The entry's record as its writers read it, from its own texts: valid while
	// the entry keeps them (and `timestamp`'s text lasts).
	record::RecordView record_view(record::Level level, uint64_t ticks_msec, std::string_view timestamp) const;

private:
	EntryText tag_;
	std::optional<EntryText> message_;
	record::Attached attached_;
	std::optional<record::Level> level_;
	std::optional<record::Source> source_;
	bool quiet_ = false;
};

// From which level script entries note where they were made: finding the
// caller costs, so only what a run uses it for asks for it. None by default.
void set_source_threshold(std::optional<record::Level> lowest);
bool wants_source(record::Level level);

class ReleaseTarget;

// The lowest level that the target's gates let through, as `from` last told
// while it is the target (the target's own below_every_gate): read without its
// lock, it says whether an entry made now is likely to be dropped and so keeps
// its texts unread, and a release below it is dropped without being counted.
void hint_lowest_gate(const ReleaseTarget &from, record::Level lowest);
bool likely_dropped(record::Level level);
// Whether an entry of `level` and `tag` made now passes the target's gates, a
// tag's own level included; true when there is no target. Asked only by what
// costs more than the question: finding the caller.
bool passes_gates_now(record::Level level, std::string_view tag) noexcept;

// What a thread that holds the target's lock already does on a release.
enum class OwnHold : uint8_t {
	refuse, // a script's entry: throws, the release reports it
	go_on,  // an engine error met inside the library's own work: goes on under that hold
};

// What a release and the engine sink hand their entries to: the "Log"
// singleton, seen only as far as they need it.
class ReleaseTarget {
public:
	// Whether no tag lets `level` through; such an entry is dropped without the lock.
	virtual bool below_every_gate(record::Level level) const = 0;
	// Whether an entry of `level` and `tag` passes the gates now.
	virtual bool passes_gates(record::Level level, std::string_view tag) const noexcept = 0;
	// Whether this thread holds the target's lock.
	virtual bool locked_by_this_thread() const = 0;
	// Moves the entry into the pipeline under the target's lock, held shared;
	// throws, leaving the entry where it is, when the lock can't be had.
	virtual void take_released(LogBuilder &entry, OwnHold own_hold = OwnHold::refuse) = 0;
	// Whether engine errors and warnings become entries; read without the lock.
	virtual bool captures_engine_errors() const noexcept = 0;
	// Whether this thread is inside a step that holds the buffer lock.
	virtual bool busy_on_this_thread() const noexcept = 0;
	// The process may be crashing, on this thread: write the buffer out now.
	// Never throws.
	virtual void flush_on_crash() noexcept = 0;

protected:
	~ReleaseTarget() = default;
};

// The singleton that released entries go to while "Log" exists; null after it
// is unregistered (released entries are then dropped). Clearing it waits for
// releases already under way.
void set_release_target(ReleaseTarget *target);
// A script freed `freed` (Log.free()): when it is the singleton, nothing may
// reach it any more, and the next release that finds no singleton says why,
// once. Waits for releases that already found it.
void release_target_freed(const ReleaseTarget *freed);
// Whether the singleton went that way since it was set: teardown then has
// nothing left to destroy.
bool release_target_was_freed();
// What a visit does while another thread changes the singleton's configuration.
enum class DuringChange : uint8_t {
	wait,  // waits for the change to end, off the count: a release, a captured error, the gate question
	go_on, // the crash path, which reads only what it takes a lock for, and only tries
};
// Runs `visit` with the singleton while it exists, counted as a release under
// way so that the singleton can't go meanwhile; false (not run) when there is none.
bool visit_release_target(void (*visit)(ReleaseTarget &target, void *context), void *context,
        DuringChange during_change = DuringChange::wait) noexcept;

// The lock of the singleton's configuration: its RwLock, with the releases
// (and visits) as its reader side. A release reads the configuration counted,
// without the RwLock's word or its table of holds; a change (an exclusive hold
// while `target` is the release target) first waits for the releases under way
// to end, and a release that comes meanwhile waits, off the count, until it
// ends. A thread inside a release counts as a shared holder: a shared request
// is granted at once, an exclusive one is refused (it would wait for that same
// release), as an RwLock answers a request under its own holds.
class TargetLock {
public:
	explicit TargetLock(const ReleaseTarget &target) : target_(target) {}
	TargetLock(const TargetLock &) = delete;
	TargetLock &operator=(const TargetLock &) = delete;

	bool lock(gde::LockMode mode);
	void unlock(gde::LockMode mode);
	// Whether this thread holds the RwLock itself (a release doesn't).
	bool held_by_this_thread() const { return rw_.held_by_this_thread(); }
	gde::RwLock &rw() { return rw_; }

private:
	const ReleaseTarget &target_;
	gde::RwLock rw_;
	bool changing_ = false; // whether this exclusive hold waited the releases out; the holder's
};

} // namespace sorvic_logger::pipeline
