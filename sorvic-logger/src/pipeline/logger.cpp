#include "pipeline/logger.h"

#include "output/report_sites.h"
#include "pipeline/timestamp.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace sorvic_logger::pipeline {

using record::JsonLogEntry;
using record::Level;

namespace {

constexpr std::string_view SERIALIZE_FAILED = "Failed to serialize log entry: ";
// The room a batch's text keeps for the batches after it; the text of a
// larger one is let go once written.
constexpr size_t KEPT_BATCH_ROOM = size_t(64) * 1024;

// Set while this thread writes a batch, from taking it to the end of its file
// work. An engine logger that reacts to our error report by logging an
// entry re-enters the pipeline on this thread; its flush must not wait for the
// lock the thread holds, nor take the buffer from under the batch in hand.
thread_local bool writing_batch = false;

} // namespace

Logger::Logger(gde::ObjectPtr owner) : ObjectInstance(owner), lock_(*this) {}

Logger::~Logger() {
	try {
		flush_buffer();
	} catch (...) {
		gde::report_error("sorvic_logger: the final flush of the log buffer failed", output::FLUSH_BUFFER_SITE);
	}
}

std::string Logger::default_path() {
	return std::string(DEFAULT_PATH);
}

std::string Logger::default_format() {
	return std::string(record::DEFAULT_FORMAT);
}

std::string Logger::level_name(Level level) {
	return std::string(record::level_name(level));
}

void Logger::suppress(Level level) {
	const std::string notice = std::string(record::SUPPRESSION_NOTICE) + std::string(record::level_name(level));
	// The notice is a VERBOSE line: shown only while VERBOSE entries pass.
	if (suppression_ == Level::VERBOSE) {
		gde::print_line(record::render_suppression_notice(
		        text_format_, notice, gde::ticks_msec(), format_iso8601(timestamp_msec_)));
	}
	suppression_ = level;
	update_lowest_gate();
}

void Logger::set_log_path(std::string path) {
	std::lock_guard file_lock(file_mutex_);
	log_file_.set_path(std::move(path));
}

void Logger::set_enable_jsonl(bool enable) {
	enable_jsonl_.store(enable, std::memory_order_relaxed);
}

bool Logger::get_enable_jsonl() const {
	return file_output();
}

std::string Logger::get_log_path() const {
	return log_file_.path();
}

std::string Logger::get_log_file_path() const {
	// A getter: the claim it may make is the one the first batch would make.
	auto &self = const_cast<Logger &>(*this);
	std::lock_guard file_lock(self.file_mutex_);
	return self.log_file_.file_path();
}

void Logger::set_text_format(std::string format) {
	text_format_ = std::move(format);
}

std::string Logger::get_text_format() const {
	return text_format_;
}

void Logger::set_buffer_size(int32_t size) {
	buffer_size_ = size >= 2 ? uint64_t(size) : 1;
}

int32_t Logger::get_buffer_size() const {
	return int32_t(buffer_size_);
}

void Logger::set_tag_width(int32_t width) {
	tag_width_ = width > 0 ? uint64_t(width) : 0;
}

int32_t Logger::get_tag_width() const {
	return int32_t(tag_width_);
}

void Logger::set_tag_suppression(std::string tag, Level level) {
	tag_suppressions_.insert_or_assign(std::move(tag), level);
	update_lowest_gate();
}

void Logger::clear_tag_suppression(std::string tag) {
	tag_suppressions_.erase(tag);
	update_lowest_gate();
}

gde::IntDictionary Logger::get_tag_suppressions() const {
	gde::IntDictionary rules;
	for (const auto &[tag, level] : tag_suppressions_) {
		rules.items.emplace_back(tag, int64_t(level));
	}
	return rules;
}

void Logger::use_log_path(std::string path) {
	log_file_.use_path(std::move(path));
}

bool Logger::passes(Level level, std::string_view tag) const {
	if (tag_suppressions_.empty()) {
		return level >= suppression_;
	}
	const auto rule = tag_suppressions_.find(tag);
	return level >= (rule != tag_suppressions_.end() ? rule->second : suppression_);
}

void Logger::update_lowest_gate() {
	Level lowest = context_size_ > 0 ? Level::VERBOSE : suppression_;
	for (const auto &[tag, level] : tag_suppressions_) {
		lowest = std::min(lowest, level);
	}
	lowest_gate_.store(lowest, std::memory_order_relaxed);
	pipeline::hint_lowest_gate(*this, lowest);
}

bool Logger::passes_gates(Level level, std::string_view tag) const noexcept {
	// Asked counted, with no change of the levels under way.
	return !below_every_gate(level) && passes(level, tag);
}

int32_t Logger::get_buffer_count() const {
	std::lock_guard buffer_lock(buffer_mutex_);
	return int32_t(buffer_count_);
}

void Logger::drain() {
	flush_buffer();
}

void Logger::open_log() {
	std::lock_guard file_lock(file_mutex_);
	if (!log_file_.is_open()) {
		log_file_.open();
	}
}

int64_t Logger::get_suppression() const {
	return int64_t(suppression_);
}

void Logger::set_suppression(Level suppression) {
	suppression_ = suppression;
	update_lowest_gate();
}

void Logger::set_max_file_size_kb(int32_t size_kb) {
	log_file_.set_max_file_size_kb(size_kb);
}

int32_t Logger::get_max_file_size_kb() const {
	return log_file_.max_file_size_kb();
}

void Logger::set_max_files(int32_t count) {
	log_file_.set_max_files(count);
}

int32_t Logger::get_max_files() const {
	return log_file_.max_files();
}

void Logger::set_capture_engine_errors(bool enable) {
	capture_engine_errors_.store(enable, std::memory_order_relaxed);
}

void Logger::set_context_size(int32_t count) {
	context_size_ = count > 0 ? size_t(count) : 0;
	{
		std::lock_guard buffer_lock(buffer_mutex_);
		context_.resize(context_size_);
	}
	update_lowest_gate();
}

int32_t Logger::get_context_size() const {
	return int32_t(context_size_);
}

bool Logger::get_capture_engine_errors() const {
	return captures_engine_errors();
}

void Logger::start_live() {
	live_.start(owner());
	std::optional<Level> lowest;
	if (live_.active() || record_source_) {
		lowest = Level::VERBOSE;
	} else if (report_script_site_) {
		lowest = Level::WARNING;
	}
	pipeline::set_source_threshold(lowest);
}

bool Logger::locked_by_this_thread() const {
	return lock_.held_by_this_thread();
}

void Logger::take_released(pipeline::LogBuilder &entry, OwnHold own_hold) {
	// Counted by the release, with no other thread's change under way: the
	// configuration holds still. A thread that holds the lock itself is in a
	// setter's or a getter's work: a report made there (a setter's file work)
	// goes on under that hold, waiting would never end; a script's entry goes on
	// under a shared hold only, as a shared request would.
	if (lock_.held_by_this_thread() && own_hold == OwnHold::refuse) {
		gde::LockGuard guard(lock_.rw(), gde::LockMode::shared);
		if (!guard.held()) {
			throw std::runtime_error("the releasing thread holds the singleton's lock");
		}
		flush_builder(entry);
		return;
	}
	flush_builder(entry);
}

void Logger::flush_builder(pipeline::LogBuilder &entry) {
	const std::optional<Level> level = entry.take_level();
	if (!level) {
		return;
	}
	const bool to_file = file_output();
	if (!passes(*level, entry.tag())) {
		// With no file and no editor to go to, nothing is kept.
		if (context_size_ > 0 && (to_file || live_.active())) {
			keep_context(*level, entry);
		}
		return;
	}
	// Written from the entry's own texts; the timestamp's room is here.
	char stamp[ISO8601_MSEC_SIZE];
	std::string engine_stamp;
	const uint64_t ticks = gde::ticks_msec();
	record::RecordView record = entry.record_view(*level, ticks, iso8601_text(stamp, engine_stamp, timestamp_msec_));
	// One look for both lines: a level's name is plain, and so is our own timestamp (in `stamp`).
	record.plain = record.timestamp.data() == stamp && record::plain_texts(record.tag, record.message, record.attached);
	const std::optional<record::Source> source = entry.take_source();
	const record::Source *site = source ? &*source : nullptr;
	if (!entry.quiet()) {
		with_console_line(record, [&](std::string_view line, bool ascii) {
			write_to_console(*level, line, report_script_site_ ? site : nullptr, ascii);
		});
	}
	if (record_source_) {
		record.source = site;
	}
	const bool live = live_.active();
	if (!live && !to_file) {
		return;
	}
	const bool error = record::is_error_level(*level);
	const size_t buffered = send_and_buffer(record, {live, to_file, error}, site);
	if (to_file && (buffered >= buffer_size_ || error || live)) {
		flush_buffer();
	}
}

JsonLogEntry Logger::make_record(Level level, pipeline::LogBuilder &entry) const {
	JsonLogEntry record;
	record.ticks_msec = gde::ticks_msec();
	assign_iso8601(record.timestamp, timestamp_msec_);
	record.tag = entry.take_tag();
	record.level = record::level_name(level);
	record.message = entry.take_message();
	if (!entry.attached().empty()) {
		record.attached = entry.take_attached();
	}
	return record;
}

void Logger::keep_context(Level level, pipeline::LogBuilder &entry) {
	JsonLogEntry record = make_record(level, entry);
	if (record_source_) {
		record.source = entry.take_source();
	}
	std::lock_guard buffer_lock(buffer_mutex_);
	context_.keep(record, {buffer_generation_, buffer_.size()});
	// `record` now holds what the ring let go: freed after the lock.
}

size_t Logger::send_and_buffer(const record::RecordView &record, Outputs to, const record::Source *site) {
	std::vector<std::string> context_texts; // for the live channel, ahead of the record
	size_t buffered = 0;
	const bool context = context_size_ > 0;
	const bool live = to.live;
	try {
		record::with_json_line(record, [&](std::string_view line) {
			if (to.file || context) {
				std::lock_guard buffer_lock(buffer_mutex_);
				if (context) {
					if (to.error) {
						const size_t brought = context_.bring_into(
						        to.file ? &buffer_ : nullptr, buffer_generation_, live ? &context_texts : nullptr);
						buffer_count_ += to.file ? brought : 0;
					}
					context_.pass();
				}
				if (to.file) {
					buffer_.append(line);
					buffer_last_ticks_ = record.ticks_msec;
					buffered = ++buffer_count_;
				}
			}
			if (live) {
				// Outside the buffer lock: what the engine reports meanwhile may log.
				for (std::string &text : context_texts) {
					text += '\n';
					live_.send(text, nullptr, record.ticks_msec);
				}
				live_.send(line, record.source ? nullptr : site, record.ticks_msec);
			}
		});
	} catch (const std::exception &e) {
		gde::report_error(std::string(SERIALIZE_FAILED) + e.what(), output::FLUSH_BUFFER_SITE);
		std::lock_guard buffer_lock(buffer_mutex_);
		buffered = buffer_count_;
	}
	return buffered;
}

void Logger::write_to_console(Level level, std::string_view line, const record::Source *site, bool ascii) {
	if (level != Level::WARNING && !record::is_error_level(level)) {
		gde::print_line(line, ascii);
	} else if (site != nullptr) {
		const int32_t line_number = int32_t(std::min<uint64_t>(site->line, INT32_MAX));
		(level == Level::WARNING ? gde::report_warning_at : gde::report_error_at)(
		        line, site->function.c_str(), site->file.c_str(), line_number);
	} else if (level == Level::WARNING) {
		gde::report_warning(line, output::WRITE_TO_CONSOLE_SITE);
	} else {
		gde::report_error(line, output::WRITE_TO_CONSOLE_SITE);
	}
}

void Logger::flush_buffer() {
	if (writing_batch || file_mutex_.held_by_this_thread()) {
		return; // re-entered from a report below: the records wait for the next flush
	}
	std::lock_guard file_lock(file_mutex_);
	uint64_t last_ticks = 0;
	{
		std::lock_guard buffer_lock(buffer_mutex_);
		if (buffer_count_ == 0) {
			return;
		}
		take_batch();
		last_ticks = buffer_last_ticks_;
	}
	writing_batch = true;
	struct Done {
		std::string &batch;
		~Done() {
			writing_batch = false;
			if (batch.capacity() > KEPT_BATCH_ROOM) {
				std::string().swap(batch);
			} else {
				batch.clear();
			}
		}
	} done{batch_};
	log_file_.write_batch(batch_, last_ticks);
}

uint64_t Logger::take_batch() {
	// The buffer goes on in the room of the last batch's text, which is emptied
	// first: a line written once must never come back through the buffer.
	batch_.clear();
	batch_.swap(buffer_);
	buffer_count_ = 0;
	return buffer_generation_++;
}

// ---- The crash path ----

namespace {

// Another thread holding a lock the crash path needs is in the middle of a
// short step; give it this long, then give up rather than wait on a thread
// that may itself be stuck.
constexpr int CRASH_LOCK_ATTEMPTS = 500;
constexpr int64_t CRASH_LOCK_PAUSE_USEC = 1000;

template <typename TryLock>
bool try_for_a_while(TryLock &&try_lock) {
	for (int attempt = 0; attempt < CRASH_LOCK_ATTEMPTS; ++attempt) {
		if (try_lock()) {
			return true;
		}
		gde::delay_usec(CRASH_LOCK_PAUSE_USEC);
	}
	return false;
}

} // namespace

void Logger::flush_on_crash() noexcept {
	try {
		// Mid-write on this thread: the batch in hand is gone from the buffer, and
		// writing the rest before it would break the order.
		if (file_mutex_.held_by_this_thread() || buffer_mutex_.held_by_this_thread() || writing_batch) {
			return;
		}
		// A batch taken by another thread is written before this lock comes free.
		std::unique_lock file_lock(file_mutex_, std::defer_lock);
		if (!try_for_a_while([&] { return file_lock.try_lock(); })) {
			return;
		}
		// With file output off the kept records are the editor's alone.
		const bool kept_to_file = file_output();
		// The buffer lock is held only around taking from it: what an open reports may arrive as a record.
		uint64_t last_ticks = 0;
		const auto take_buffer = [&](bool look_only) {
			std::unique_lock buffer_lock(buffer_mutex_, std::defer_lock);
			if (!try_for_a_while([&] { return buffer_lock.try_lock(); })) {
				return false;
			}
			last_ticks = buffer_last_ticks_;
			if (look_only) {
				return buffer_count_ > 0 || (kept_to_file && context_.waiting() > 0);
			}
			const uint64_t generation = take_batch();
			// The context ring's records go where their entries came among the batch's.
			context_.bring_into(kept_to_file ? &batch_ : nullptr, generation, nullptr);
			return !batch_.empty();
		};
		if (!take_buffer(true)) {
			return;
		}
		// Looked at as a batch looks, and at the path however recently it was seen.
		if (!log_file_.ready(last_ticks, true)) {
			// The path changes under the object's exclusive lock: read it only under a hold.
			gde::RwLock &lock = lock_.rw();
			const bool own_hold = lock.held_by_this_thread();
			if (!own_hold && !try_for_a_while([&] { return lock.try_lock(gde::LockMode::shared); })) {
				return;
			}
			struct Release {
				gde::RwLock *lock;
				~Release() {
					if (lock != nullptr) {
						lock->unlock(gde::LockMode::shared);
					}
				}
			} release{own_hold ? nullptr : &lock};
			log_file_.reopen();
			if (!log_file_.is_open()) {
				return;
			}
		}
		if (!take_buffer(false)) {
			return;
		}
		writing_batch = true;
		log_file_.write(batch_);
		batch_.clear();
		writing_batch = false;
	} catch (...) {
		writing_batch = false;
	}
}

} // namespace sorvic_logger::pipeline
