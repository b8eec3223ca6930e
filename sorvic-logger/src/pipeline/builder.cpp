#include "pipeline/builder.h"

#include "gdextension/core/api.h"
#include "gdextension/core/sharded_count.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sorvic_logger::pipeline {

namespace {

std::atomic<ReleaseTarget *> release_target{nullptr};

// Releases under way; clearing the target waits for them, so the singleton is
// never destroyed under a release that already found it, and so does a change
// of its configuration, which no release may see half made.
gde::ShardedCount releases_in_flight;

// Set while the holder of the target's exclusive lock changes its
// configuration; releases that find it set wait for its end on the condition.
std::atomic<bool> target_changing{false};
std::mutex change_mutex;
std::condition_variable change_ended;

// The release (or visit) this thread is inside, outermost first found: the
// target it counts for and how deep. Trivially destructible, as a thread-local
// of a loaded library must be.
struct Counted {
	const ReleaseTarget *target;
	int depth;
};
thread_local Counted counted{nullptr, 0};

// A change by another thread is waited out; this thread's own (a report from
// the setter's work), or one that began while this thread was already inside
// a release (it waits for this thread), are gone on with.
bool steady_for(const ReleaseTarget &target, const Counted &here) {
	return !target_changing.load() || here.depth > 0 || target.locked_by_this_thread();
}

void wait_out_change() {
	std::unique_lock guard(change_mutex);
	change_ended.wait(guard, [] { return !target_changing.load(); });
}

// Runs `use` with the target counted as a release under way; false (not run)
// when there is none.
template <typename Use>
bool with_target(DuringChange during_change, Use &&use) noexcept {
	for (;;) {
		if (release_target.load() == nullptr) {
			return false;
		}
		gde::ShardedCount::Shard &in_flight = releases_in_flight.enter();
		ReleaseTarget *target = release_target.load();
		Counted &here = counted;
		if (target != nullptr && (during_change == DuringChange::go_on || steady_for(*target, here))) {
			const Counted outer = here;
			here = {target, outer.depth + 1};
			use(*target);
			here = outer;
			gde::ShardedCount::leave(in_flight);
			return true;
		}
		gde::ShardedCount::leave(in_flight);
		if (target == nullptr) {
			return false;
		}
		wait_out_change();
	}
}

// The lowest level that notes its source, as a number; above FATAL: none.
constexpr int NO_SOURCE = int(record::Level::FATAL) + 1;
std::atomic<int> source_threshold{NO_SOURCE};

// Until a target tells otherwise, every entry is taken to pass.
std::atomic<int> lowest_gate_hint{int(record::Level::VERBOSE)};

// Holds of a TargetLock's RwLock, on any thread: while there are none, no
// thread holds the singleton's lock, and a release below the gates needs no
// look at the singleton to know that it is dropped.
std::atomic<int> target_lock_holds{0};

// Set when a script freed the singleton; the first release after that says so.
std::atomic<bool> target_freed{false};
std::atomic<bool> freed_reported{false};

// The lowest level `target` lets through, asked level by level.
record::Level lowest_passing(const ReleaseTarget &target) {
	for (const record::LevelInfo &info : record::LEVELS) {
		if (!target.below_every_gate(info.level)) {
			return info.level;
		}
	}
	return record::LEVELS.back().level;
}

void release(LogBuilder &entry) noexcept {
	if (!entry.level().has_value()) {
		return;
	}
	if (likely_dropped(*entry.level()) && target_lock_holds.load(std::memory_order_relaxed) == 0) {
		entry.take_level();
		return;
	}
	// Once the target is cleared, later releases stay off the counter, so that
	// the wait in set_release_target ends however busy other threads are.
	const bool handed = with_target(DuringChange::wait, [&entry](ReleaseTarget &target) {
		// What the gate would drop goes here, unless this thread holds the lock:
		// that release reports its failure as any other does.
		if (!target.below_every_gate(*entry.level()) || target.locked_by_this_thread()) {
			try {
				target.take_released(entry);
			} catch (...) {
				gde::report_error(RELEASE_FAILED_MESSAGE, "sorvic_logger::builder::release");
			}
		}
	});
	if (!handed && target_freed.load() && !entry.quiet() && !freed_reported.exchange(true)) {
		gde::report_error(LOG_FREED_MESSAGE, "sorvic_logger::builder::release");
	}
	// Whatever happened above, this entry is never handed over again.
	entry.take_level();
}

} // namespace

LogBuilder::LogBuilder(std::string &&tag) : tag_(std::move(tag)) {}

LogBuilder::LogBuilder(std::string &&tag, record::Level level, std::string &&message) :
        tag_(std::move(tag)), message_(std::in_place, std::move(message)), level_(level) {}

LogBuilder::LogBuilder(LogBuilder &&other) noexcept :
        tag_(std::move(other.tag_)), message_(std::exchange(other.message_, std::nullopt)),
        attached_(std::move(other.attached_)), level_(std::exchange(other.level_, std::nullopt)),
        source_(std::exchange(other.source_, std::nullopt)), quiet_(other.quiet_) {}

LogBuilder &LogBuilder::operator=(LogBuilder &&other) noexcept {
	if (this != &other) {
		release(*this);
		tag_ = std::move(other.tag_);
		message_ = std::exchange(other.message_, std::nullopt);
		attached_ = std::move(other.attached_);
		level_ = std::exchange(other.level_, std::nullopt);
		source_ = std::exchange(other.source_, std::nullopt);
		quiet_ = other.quiet_;
	}
	return *this;
}

LogBuilder::~LogBuilder() {
	release(*this);
}

void LogBuilder::set_level(record::Level level, std::string &&message) {
	level_ = level;
	if (message_) {
		message_->set(std::move(message));
	} else {
		message_.emplace(std::move(message));
	}
}

void LogBuilder::set_level_unread(record::Level level, gde::ConstStringPtr message) {
	level_ = level;
	if (!message_) {
		message_.emplace();
	}
	message_->keep_unread(message);
}

LogBuilder &LogBuilder::attach(std::string &&key, std::string &&value) {
	attached_.insert_or_assign(std::move(key), std::move(value));
	return *this;
}

record::RecordView LogBuilder::record_view(record::Level level, uint64_t ticks_msec, std::string_view timestamp) const {
	record::RecordView record;
	record.timestamp = timestamp;
	record.tag = tag();
	record.level = record::level_name(level);
	record.message = message_text();
	record.ticks_msec = ticks_msec;
	record.attached = attached_.empty() ? nullptr : &attached_;
	return record;
}

void set_source_threshold(std::optional<record::Level> lowest) {
	source_threshold.store(lowest ? int(*lowest) : NO_SOURCE, std::memory_order_relaxed);
}

bool wants_source(record::Level level) {
	return int(level) >= source_threshold.load(std::memory_order_relaxed);
}

void hint_lowest_gate(const ReleaseTarget &from, record::Level lowest) {
	if (release_target.load() == &from) {
		lowest_gate_hint.store(int(lowest), std::memory_order_relaxed);
	}
}

namespace {

void set_lowest_gate_hint(record::Level lowest) {
	lowest_gate_hint.store(int(lowest), std::memory_order_relaxed);
}

} // namespace

bool likely_dropped(record::Level level) {
	return int(level) < lowest_gate_hint.load(std::memory_order_relaxed);
}

bool passes_gates_now(record::Level level, std::string_view tag) noexcept {
	struct Question {
		record::Level level;
		std::string_view tag;
		bool passes;
	} question{level, tag, true};
	visit_release_target(
	        [](ReleaseTarget &target, void *context) {
		        auto &asked = *static_cast<Question *>(context);
		        asked.passes = target.passes_gates(asked.level, asked.tag);
	        },
	        &question);
	return question.passes;
}

void set_release_target(ReleaseTarget *target) {
	set_lowest_gate_hint(target != nullptr ? lowest_passing(*target) : record::Level::VERBOSE);
	release_target.store(target);
	if (target == nullptr) {
		// Releases that enter from now on find the target cleared.
		releases_in_flight.wait_for_zero();
	} else {
		target_freed.store(false);
		freed_reported.store(false);
	}
}

void release_target_freed(const ReleaseTarget *freed) {
	// Teardown clears the target before it destroys the singleton: a free that
	// finds it still set is a script's.
	ReleaseTarget *expected = const_cast<ReleaseTarget *>(freed);
	if (freed == nullptr || !release_target.compare_exchange_strong(expected, nullptr)) {
		return;
	}
	target_freed.store(true);
	set_lowest_gate_hint(record::Level::VERBOSE);
	releases_in_flight.wait_for_zero();
}

bool release_target_was_freed() {
	return target_freed.load();
}

bool visit_release_target(
        void (*visit)(ReleaseTarget &target, void *context), void *context, DuringChange during_change) noexcept {
	return with_target(during_change, [&](ReleaseTarget &target) { visit(target, context); });
}

bool TargetLock::lock(gde::LockMode mode) {
	if (mode == gde::LockMode::none) {
		return true;
	}
	const Counted &here = counted;
	if (here.depth > 0 && here.target == &target_) {
		return mode == gde::LockMode::shared;
	}
	if (!rw_.lock(mode)) {
		return false;
	}
	target_lock_holds.fetch_add(1);
	if (mode == gde::LockMode::exclusive && release_target.load() == &target_) {
		target_changing.store(true);
		// Releases entering from now on wait; those already counted are waited for.
		releases_in_flight.wait_for_zero();
		changing_ = true;
	}
	return true;
}

void TargetLock::unlock(gde::LockMode mode) {
	if (mode == gde::LockMode::none) {
		return;
	}
	// A hold granted inside a release took nothing.
	const Counted &here = counted;
	if (here.depth > 0 && here.target == &target_) {
		return;
	}
	if (mode == gde::LockMode::exclusive && std::exchange(changing_, false)) {
		{
			std::lock_guard guard(change_mutex);
			target_changing.store(false);
		}
		change_ended.notify_all();
	}
	target_lock_holds.fetch_sub(1);
	rw_.unlock(mode);
}

} // namespace sorvic_logger::pipeline
