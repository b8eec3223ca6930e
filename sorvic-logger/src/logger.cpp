#include "logger.h"

#include "builder_gd.h"
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace sorvic_logger::logger {

using entry::JsonLogEntry;
using level::Level;

namespace {

constexpr char OPEN_LOG_FILE_SITE[] = "sorvic_logger::logger::Logger::open_log_file";
constexpr char FLUSH_BUFFER_SITE[] = "sorvic_logger::logger::Logger::flush_buffer";
constexpr char WRITE_TO_CONSOLE_SITE[] = "sorvic_logger::logger::Logger::write_to_console";
constexpr char ROTATE_LOG_FILE_SITE[] = "sorvic_logger::logger::Logger::rotate_log_file";
constexpr std::string_view OPEN_FAILED = "Failed to open log file: ";
constexpr std::string_view WRITE_FAILED = "Failed to write log file: ";
constexpr std::string_view ROTATE_FAILED = "Failed to rotate log file: ";
constexpr std::string_view SERIALIZE_FAILED = "Failed to serialize log entry: ";
constexpr uint8_t LINE_FEED = 10;
constexpr uint64_t KIB = 1024;
// Records reserved at once for a batch; a larger buffer size grows as it fills.
constexpr uint64_t BATCH_RESERVE_LIMIT = 64;

// Set while this thread writes a batch, from serialising it to the end of its
// file work. An engine logger that reacts to our error report by logging an
// entry re-enters the pipeline on this thread; its flush must not wait for the
// lock the thread holds, nor take the buffer from under the batch in hand.
thread_local bool writing_batch = false;

// Replaces every occurrence, left to right, without overlap.
void replace_all(std::string &line, std::string_view from, std::string_view to) {
	size_t hit = line.find(from);
	if (hit == std::string::npos) {
		return;
	}
	std::string out;
	out.reserve(line.size() + to.size());
	size_t pos = 0;
	for (; hit != std::string::npos; hit = line.find(from, pos)) {
		out.append(line, pos, hit - pos);
		out += to;
		pos = hit + from.size();
	}
	out.append(line, pos, std::string::npos);
	line.swap(out);
}

size_t code_points(std::string_view utf8) {
	size_t count = 0;
	for (const char c : utf8) {
		count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
	}
	return count;
}

void check_tag_width(uint64_t tag_width) {
	if (tag_width + 2 > TAG_COLUMN_CEILING) {
		throw TagColumnError("the tag column would be wider than 65535 characters");
	}
}

void append_tag_column(std::string_view tag, uint64_t tag_width, std::string &out) {
	const size_t target = tag_width == 0 ? 0 : size_t(tag_width + 2);
	const size_t shown = code_points(tag) + 2;
	out.append(target > shown ? target - shown : 0, ' ');
	out += '[';
	out += tag;
	out += ']';
}

std::string tag_column(std::string_view tag, uint64_t tag_width) {
	check_tag_width(tag_width);
	std::string column;
	append_tag_column(tag, tag_width, column);
	return column;
}

void append_decimal(uint64_t value, std::string &out) {
	char digits[24];
	const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value);
	out.append(digits, written.ptr);
}

std::string decimal(uint64_t value) {
	std::string text;
	append_decimal(value, text);
	return text;
}

void append_attached(const entry::Attached &attached, std::string &out) {
	bool first = true;
	for (const auto &[key, value] : attached) {
		if (!first) {
			out += ", ";
		}
		first = false;
		out += key;
		out += '=';
		out += value;
	}
}

std::string attached_text(const entry::Attached &attached) {
	std::string text;
	append_attached(attached, text);
	return text;
}

// The n-th older file of a rotated log: "logs/game.jsonl" gives "logs/game.<n>.jsonl";
// a file name without an extension gets ".<n>" at its end.
std::string rotated_name(std::string_view path, int32_t n) {
	const size_t name_start = path.find_last_of("/\\") + 1; // 0 when there is no folder
	const size_t dot = path.rfind('.');
	const size_t split = dot != std::string_view::npos && dot > name_start ? dot : path.size();
	std::string name(path.substr(0, split));
	name += '.';
	name += decimal(uint64_t(n));
	name += path.substr(split);
	return name;
}

} // namespace

std::string render_line_step_by_step(std::string_view format, uint64_t tag_width, const JsonLogEntry &record) {
	std::string line(format);
	replace_all(line, "{timestamp}", record.timestamp);
	replace_all(line, "[{tag}]", tag_column(record.tag, tag_width));
	replace_all(line, "{tag}", record.tag);
	replace_all(line, "{level}", record.level);
	replace_all(line, "{message}", record.message);
	replace_all(line, "{ticks_msec}", decimal(record.ticks_msec));
	if (record.attached && !record.attached->empty()) {
		replace_all(line, "{attached}", attached_text(*record.attached));
	} else {
		replace_all(line, "\t{attached}", "");
		replace_all(line, "{attached}", "");
	}
	return line;
}

std::string render_line(std::string_view format, uint64_t tag_width, const JsonLogEntry &record) {
	std::string line;
	LineTemplate(format).render(record, tag_width, line);
	return line;
}

void LineTemplate::assign(std::string_view format) {
	struct Placeholder {
		std::string_view text;
		Part part;
	};
	static constexpr Placeholder PLACEHOLDERS[] = {{"{timestamp}", Part::timestamp}, {"{tag}", Part::tag},
	        {"{level}", Part::level}, {"{message}", Part::message}, {"{ticks_msec}", Part::ticks_msec},
	        {"{attached}", Part::attached}};
	text_.assign(format);
	segments_.clear();
	one_pass_ = true;
	const std::string_view text = text_;
	const auto add_literal = [this](size_t begin, size_t end) {
		if (end > begin) {
			segments_.push_back({Part::literal, uint32_t(begin), uint32_t(end - begin)});
		}
	};
	size_t literal_start = 0;
	size_t i = 0;
	while (i < text.size()) {
		if (text[i] != '{') {
			++i;
			continue;
		}
		const Placeholder *found = nullptr;
		for (const Placeholder &placeholder : PLACEHOLDERS) {
			if (text.substr(i).starts_with(placeholder.text)) {
				found = &placeholder;
				break;
			}
		}
		if (found == nullptr) {
			one_pass_ = false;
			++i;
			continue;
		}
		size_t begin = i;
		size_t end = i + found->text.size();
		Part part = found->part;
		// "[{tag}]" is the column; the brackets around it are part of it.
		if (part == Part::tag && begin > literal_start && text[begin - 1] == '[' && end < text.size() &&
		        text[end] == ']') {
			part = Part::tag_column;
			--begin;
			++end;
		}
		add_literal(literal_start, begin);
		segments_.push_back({part, 0, 0});
		literal_start = i = end;
	}
	add_literal(literal_start, text.size());
	// The timestamp goes in before the column is found: beside a bare "{tag}"
	// its text, even an empty one, decides whether brackets meet around it.
	for (size_t k = 0; k < segments_.size(); ++k) {
		if (segments_[k].part == Part::tag &&
		        ((k > 0 && segments_[k - 1].part == Part::timestamp) ||
		                (k + 1 < segments_.size() && segments_[k + 1].part == Part::timestamp))) {
			one_pass_ = false;
		}
	}
	// Offsets are 32-bit; a longer template simply goes step by step.
	if (text.size() > UINT32_MAX) {
		one_pass_ = false;
	}
}

void LineTemplate::render(const JsonLogEntry &record, uint64_t tag_width, std::string &out) const {
	check_tag_width(tag_width);
	// One pass gives the line of the seven steps as long as no inserted text
	// can form a placeholder for a later step: none holds "{", and the
	// timestamp, inserted before the column is found, no bracket.
	const auto plain = [](std::string_view text) { return text.find('{') == std::string_view::npos; };
	const bool one_pass = one_pass_ && record.timestamp.find_first_of("{[]") == std::string::npos &&
	                      plain(record.tag) && plain(record.level) && plain(record.message);
	if (!one_pass) {
		out += render_line_step_by_step(text_, tag_width, record);
		return;
	}
	const bool has_pairs = record.attached && !record.attached->empty();
	// Where the output stood after the last "{attached}": a tab before the next
	// one goes only if it came after that (the removal takes "\t{attached}" pairs
	// of the line, never a tab that a removal brought next to one).
	size_t after_attached = 0;
	for (const Segment &segment : segments_) {
		switch (segment.part) {
			case Part::literal:
				out.append(text_, segment.begin, segment.length);
				break;
			case Part::timestamp:
				out += record.timestamp;
				break;
			case Part::tag_column:
				append_tag_column(record.tag, tag_width, out);
				break;
			case Part::tag:
				out += record.tag;
				break;
			case Part::level:
				out += record.level;
				break;
			case Part::message:
				out += record.message;
				break;
			case Part::ticks_msec:
				append_decimal(record.ticks_msec, out);
				break;
			case Part::attached:
				if (has_pairs) {
					append_attached(*record.attached, out);
				} else if (out.size() > after_attached && out.back() == '\t') {
					out.pop_back();
				}
				after_attached = out.size();
				break;
		}
	}
}

std::string render_suppression_notice(
        std::string_view format, std::string_view message, uint64_t ticks_msec, std::string_view timestamp) {
	std::string line(format);
	replace_all(line, "{level}", level::level_name(Level::VERBOSE));
	replace_all(line, "{message}", message);
	replace_all(line, "{ticks_msec}", decimal(ticks_msec));
	replace_all(line, "{timestamp}", timestamp);
	replace_all(line, "{tag}", "");
	replace_all(line, "{attached}", "");
	return line;
}

bool utc_text_of(int64_t unix_seconds, char (&text)[ISO8601_SIZE]) {
	// Days to a civil date in the proleptic Gregorian calendar, in 400-year eras.
	const int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
	const int64_t second_of_day = unix_seconds - days * 86400;
	const int64_t shifted = days + 719468; // from 0000-03-01
	const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
	const int64_t day_of_era = shifted - era * 146097;
	const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	const int64_t month_index = (5 * day_of_year + 2) / 153; // March is 0
	const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
	const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
	const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
	// Four-digit years only: the engine's own text is the one to use for any other.
	if (year < 0 || year > 9999) {
		return false;
	}
	const auto put = [&text](size_t at, int64_t value, size_t digits) {
		for (size_t i = digits; i > 0; --i, value /= 10) {
			text[at + i - 1] = char('0' + value % 10);
		}
	};
	std::memcpy(text, "0000-00-00T00:00:00Z", ISO8601_SIZE);
	put(0, year, 4);
	put(5, month, 2);
	put(8, day, 2);
	put(11, second_of_day / 3600, 2);
	put(14, second_of_day / 60 % 60, 2);
	put(17, second_of_day % 60, 2);
	return true;
}

std::string format_iso8601() {
	// The text changes once a second: each thread keeps the last one it made.
	// Trivially destructible, as a thread-local of a library that unloads must be.
	struct Cached {
		int64_t second;
		bool valid;
		char text[ISO8601_SIZE];
	};
	thread_local Cached cached{};
	const double now = gde::unix_time_from_system();
	// A reading no whole second can hold gets the engine's own text.
	if (!std::isfinite(now) || std::fabs(now) > 1e13) {
		return gde::datetime_string_from_system(true, false) + "Z";
	}
	const auto second = int64_t(std::floor(now));
	if (!cached.valid || cached.second != second) {
		cached.valid = utc_text_of(second, cached.text);
		cached.second = second;
		if (!cached.valid) {
			return gde::datetime_string_from_system(true, false) + "Z";
		}
	}
	return std::string(cached.text, ISO8601_SIZE);
}

namespace {

// The singleton until teardown takes it or a script frees it; cleared first,
// so that a free which finds it here is a script's Log.free().
std::atomic<Logger *> the_singleton{nullptr};

} // namespace

Logger::Logger(gde::ObjectPtr owner) : Instance(owner) {}

Logger::~Logger() {
	try {
		flush_buffer();
	} catch (...) {
		gde::report_error("sorvic_logger: the final flush of the log buffer failed", FLUSH_BUFFER_SITE);
	}
}

std::string Logger::default_path() {
	return std::string(DEFAULT_PATH);
}

std::string Logger::default_format() {
	return std::string(DEFAULT_FORMAT);
}

std::string Logger::level_name(Level level) {
	return std::string(level::level_name(level));
}

void Logger::suppress(Level level) {
	const std::string notice = std::string(SUPPRESSION_NOTICE) + std::string(level::level_name(level));
	// The notice is a VERBOSE line: shown only while VERBOSE entries pass.
	if (suppression_ == Level::VERBOSE) {
		gde::print_line(render_suppression_notice(text_format_, notice, gde::ticks_msec(), format_iso8601()));
	}
	suppression_ = level;
	update_lowest_gate();
}

void Logger::set_log_path(std::string path) {
	std::lock_guard file_lock(file_mutex_);
	// The file already held stays held: a second handle to it may be refused
	// (on Windows the engine opens files for exclusive use with save-and-swap on).
	const bool held = log_file_ && path == log_path_;
	log_path_ = std::move(path);
	if (!held) {
		open_held_file();
	}
}

void Logger::set_enable_jsonl(bool enable) {
	enable_jsonl_ = enable;
}

std::string Logger::get_log_path() const {
	return log_path_;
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
	log_path_ = std::move(path);
}

bool Logger::passes(Level level, std::string_view tag) const {
	if (tag_suppressions_.empty()) {
		return level >= suppression_;
	}
	const auto rule = tag_suppressions_.find(tag);
	return level >= (rule != tag_suppressions_.end() ? rule->second : suppression_);
}

void Logger::update_lowest_gate() {
	Level lowest = suppression_;
	for (const auto &[tag, level] : tag_suppressions_) {
		lowest = std::min(lowest, level);
	}
	lowest_gate_.store(lowest, std::memory_order_relaxed);
}

int32_t Logger::get_buffer_count() const {
	std::lock_guard buffer_lock(buffer_mutex_);
	return int32_t(buffer_.size());
}

void Logger::drain() {
	flush_buffer();
}

void Logger::open_log() {
	std::lock_guard file_lock(file_mutex_);
	if (!log_file_) {
		open_held_file();
	}
}

void Logger::open_held_file() {
	uint64_t length = 0;
	// Opened before the old handle goes, so the file is never without one.
	gde::FileHandle opened = open_log_file(log_path_, &length);
	log_file_ = std::move(opened);
	held_size_ = length;
}

int64_t Logger::get_suppression() const {
	return int64_t(suppression_);
}

void Logger::set_suppression(Level suppression) {
	suppression_ = suppression;
	update_lowest_gate();
}

void Logger::set_max_file_size_kb(int32_t size_kb) {
	max_file_size_kb_ = size_kb > 0 ? size_kb : 0;
}

int32_t Logger::get_max_file_size_kb() const {
	return max_file_size_kb_;
}

void Logger::set_max_files(int32_t count) {
	max_files_ = count > 1 ? count : 1;
}

int32_t Logger::get_max_files() const {
	return max_files_;
}

void Logger::set_capture_engine_errors(bool enable) {
	capture_engine_errors_.store(enable, std::memory_order_relaxed);
}

bool Logger::get_capture_engine_errors() const {
	return captures_engine_errors();
}

void Logger::flush_builder(builder::LogBuilder entry) {
	const std::optional<Level> level = entry.take_level();
	if (!level || !passes(*level, entry.tag())) {
		return;
	}
	JsonLogEntry record;
	record.timestamp = format_iso8601();
	record.tag = entry.take_tag();
	record.level = level::level_name(*level);
	record.message = entry.take_message();
	record.ticks_msec = gde::ticks_msec();
	if (!entry.attached().empty()) {
		record.attached = entry.take_attached();
	}
	if (!entry.quiet()) {
		const std::string line = render_text_stream(record);
		write_to_console(record.level, line);
	}
	if (!enable_jsonl_) {
		return;
	}
	const bool error_entry = level::is_error_level(*level);
	size_t buffered = 0;
	{
		std::lock_guard buffer_lock(buffer_mutex_);
		// A flush leaves an empty vector: room for a batch at once, not by doubling.
		if (buffer_.capacity() == 0) {
			buffer_.reserve(size_t(std::min<uint64_t>(buffer_size_, BATCH_RESERVE_LIMIT)));
		}
		buffer_.push_back(std::move(record));
		buffered = buffer_.size();
	}
	if (buffered >= buffer_size_ || error_entry) {
		flush_buffer();
	}
}

std::string Logger::render_text_stream(const JsonLogEntry &record) const {
	std::string line;
	line.reserve(text_format_.text().size() + record.timestamp.size() + record.tag.size() + record.message.size() +
	             size_t(tag_width_) + 64);
	text_format_.render(record, tag_width_, line);
	return line;
}

void Logger::write_to_console(std::string_view level_name, const std::string &line) {
	if (level_name == level::level_name(Level::WARNING)) {
		gde::report_warning(line, WRITE_TO_CONSOLE_SITE);
	} else if (level_name == level::level_name(Level::ERROR) || level_name == level::level_name(Level::FATAL)) {
		gde::report_error(line, WRITE_TO_CONSOLE_SITE);
	} else {
		gde::print_line(line);
	}
}

void Logger::flush_buffer() {
	if (writing_batch || file_mutex_.held_by_this_thread()) {
		return; // re-entered from a report below: the records wait for the next flush
	}
	std::vector<JsonLogEntry> batch;
	{
		std::lock_guard buffer_lock(buffer_mutex_);
		if (buffer_.empty()) {
			return;
		}
		batch.swap(buffer_);
	}
	writing_batch = true;
	struct Done {
		~Done() { writing_batch = false; }
	} done;
	// The whole batch as one text, made before the file lock is taken.
	std::string text;
	for (const JsonLogEntry &record : batch) {
		const size_t start = text.size();
		try {
			entry::append_json_line(text, record);
		} catch (const std::exception &e) {
			text.resize(start);
			gde::report_error(std::string(SERIALIZE_FAILED) + e.what(), FLUSH_BUFFER_SITE);
		}
	}
	std::lock_guard file_lock(file_mutex_);
	if (!log_file_) {
		open_held_file();
		if (!log_file_) {
			return; // reported by open_log_file; this batch is lost
		}
	}
	const uint64_t limit = uint64_t(max_file_size_kb_) * KIB;
	if (limit > 0 && !text.empty() && held_size_ > 0 && held_size_ + text.size() > limit) {
		rotate_log_file();
		if (!log_file_) {
			return; // reported by open_log_file; this batch is lost
		}
	}
	if (!text.empty()) {
		log_file_.store_buffer(text);
	}
	log_file_.flush();
	// get_error tells of a failed store only; a failed flush leaves the
	// position short of what was stored.
	const uint64_t written = held_size_ + text.size();
	if (log_file_.get_error() != gde::FileHandle::OK || log_file_.get_position() < written) {
		gde::report_error(std::string(WRITE_FAILED) + log_path_, FLUSH_BUFFER_SITE);
		// What reached the file of this batch goes too, so that every line stays a whole record.
		if (log_file_.get_length() > held_size_) {
			log_file_.resize(held_size_);
		}
		// The handle keeps its error once it has one: the next batch opens the file afresh.
		log_file_ = gde::FileHandle();
		return;
	}
	held_size_ = written;
}

void Logger::rotate_log_file() {
	// The engine closes the file when its last reference goes, and Windows renames no open file.
	log_file_ = gde::FileHandle();
	const auto failed = [](const std::string &path) {
		gde::report_error(std::string(ROTATE_FAILED) + path, ROTATE_LOG_FILE_SITE);
	};
	int32_t older = 0; // game.1 ... game.<older> exist
	while (gde::FileHandle::exists(rotated_name(log_path_, older + 1))) {
		++older;
	}
	bool ok = true;
	// Whatever would be numbered max_files or beyond goes, the oldest first.
	for (int32_t n = older; ok && n >= 1 && n >= max_files_ - 1; --n) {
		const std::string name = rotated_name(log_path_, n);
		ok = gde::remove_file(name) == gde::FileHandle::OK;
		if (!ok) {
			failed(name);
		}
	}
	for (int32_t n = std::min(older, max_files_ - 2); ok && n >= 1; --n) {
		const std::string name = rotated_name(log_path_, n);
		ok = gde::rename_file(name, rotated_name(log_path_, n + 1)) == gde::FileHandle::OK;
		if (!ok) {
			failed(name);
		}
	}
	if (ok) {
		ok = (max_files_ > 1 ? gde::rename_file(log_path_, rotated_name(log_path_, 1)) : gde::remove_file(log_path_)) ==
		     gde::FileHandle::OK;
		if (!ok) {
			failed(log_path_);
		}
	}
	// A fresh file, or the current one again when the rotation failed.
	open_held_file();
}

gde::FileHandle Logger::open_log_file(std::string_view path, uint64_t *r_length) {
	const bool exists = gde::FileHandle::exists(path);
	// A new file is made with WRITE_READ: the engine diverts WRITE opens to a
	// temporary file, renamed only at close, when save-and-swap is on.
	gde::FileHandle file =
	        gde::FileHandle::open(path, exists ? gde::FileHandle::READ_WRITE : gde::FileHandle::WRITE_READ);
	if (!file) {
		gde::report_error(std::string(OPEN_FAILED) + std::string(path), OPEN_LOG_FILE_SITE);
		return file;
	}
	// A file that doesn't end in a line feed gets one, so new records start a line.
	uint64_t length = file.get_length();
	if (length > 0) {
		file.seek(length - 1);
		const uint8_t last = file.get_8();
		file.seek_end(0);
		if (last != LINE_FEED) {
			file.store_8(LINE_FEED);
			++length;
		}
	} else {
		file.seek_end(0);
	}
	if (r_length != nullptr) {
		*r_length = length;
	}
	return file;
}

// ---- The crash path ----

namespace {

// Another thread holding a lock the crash path needs is in the middle of a
// short step; give it this long, then give up rather than wait on a thread
// that may itself be stuck.
constexpr int CRASH_LOCK_ATTEMPTS = 500;
constexpr std::chrono::milliseconds CRASH_LOCK_PAUSE{1};

template <typename TryLock>
bool try_for_a_while(TryLock &&try_lock) {
	for (int attempt = 0; attempt < CRASH_LOCK_ATTEMPTS; ++attempt) {
		if (try_lock()) {
			return true;
		}
		std::this_thread::sleep_for(CRASH_LOCK_PAUSE);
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
		std::unique_lock file_lock(file_mutex_, std::defer_lock);
		if (!try_for_a_while([&] { return file_lock.try_lock(); })) {
			return;
		}
		// The buffer lock is held only around taking from it: what an open reports may arrive as a record.
		std::vector<JsonLogEntry> batch;
		const auto take_buffer = [this, &batch](bool look_only) {
			std::unique_lock buffer_lock(buffer_mutex_, std::defer_lock);
			if (!try_for_a_while([&] { return buffer_lock.try_lock(); })) {
				return false;
			}
			if (look_only) {
				return !buffer_.empty();
			}
			batch.swap(buffer_);
			return !batch.empty();
		};
		if (!take_buffer(true)) {
			return;
		}
		if (!log_file_) {
			// log_path_ changes under the object's exclusive lock: read it only under a hold.
			gde::RwLock &lock = instance_lock();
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
			open_held_file();
			if (!log_file_) {
				return;
			}
		}
		if (!take_buffer(false)) {
			return;
		}
		std::string text;
		for (const JsonLogEntry &record : batch) {
			try {
				entry::append_json_line(text, record);
			} catch (...) {
				// this record is lost; the others still go
			}
		}
		writing_batch = true;
		log_file_.store_buffer(text);
		log_file_.flush();
		held_size_ += text.size();
		writing_batch = false;
	} catch (...) {
		writing_batch = false;
	}
}

Logger *create_singleton() {
	Logger *logger = gde::create_instance<Logger>(LOG_CLASS);
	the_singleton.store(logger);
	return logger;
}

void destroy_singleton(Logger *logger) {
	if (the_singleton.exchange(nullptr) != logger) {
		return; // freed by a script already
	}
	gde::api.object_destroy(logger->owner()); // frees the Logger, which writes its buffer
}

// ---- Registration ----

namespace {

constexpr std::string_view LOG_CLASS_DOC_HEAD =
        "The [code]Log[/code] engine singleton: writes tagged log entries to the console and, as buffered JSON lines, "
        "to a log file.[br][br]Start an entry with [code]Log.write(tag)[/code], where [code]tag[/code] is a string, a "
        "class or [code]self[/code], then give it a level and a message. Levels are the constants "
        "[code]VERBOSE[/code] through [code]FATAL[/code].[br][br]";
constexpr std::string_view LOG_CLASS_DOC_TAIL =
        "[br][br][codeblock lang=gdscript]Log.write(self).info(&quot;Spawned&quot;).attach(&quot;hp&quot;, 100)\n"
        "Log.suppress(Log.WARNING)[/codeblock]";
// The class text with the Project Settings between the introduction and the example.
constexpr auto LOG_CLASS_TEXT =
        settings::join<LOG_CLASS_DOC_HEAD.size() + settings::SETTINGS_DOC.view().size() + LOG_CLASS_DOC_TAIL.size()>(
                LOG_CLASS_DOC_HEAD, settings::SETTINGS_DOC.view(), LOG_CLASS_DOC_TAIL);
constexpr const char *LOG_CLASS_DOC = LOG_CLASS_TEXT.c_str();

#define SORVIC_LEVEL_STARTER_DOC(level_with_article)                                                                   \
	"Writes " level_with_article                                                                                       \
	" log message with a tag. Tag accepts: String, StringName, or Object instance. Returns a "                         \
	"LogBuilder for chaining [code].attach()[/code] calls."

using builder_gd::LogBuilderGd;

// The engine frees "Log" at teardown, or when a script calls Log.free() (or
// frees another object of the class, which concerns only that object).
void free_log(void *, gde::ClassInstancePtr instance) {
	auto *logger = static_cast<Logger *>(static_cast<gde::Instance *>(instance));
	Logger *expected = logger;
	if (the_singleton.compare_exchange_strong(expected, nullptr)) {
		builder::release_target_freed(); // waits for releases that already found it
	}
	delete logger; // writes the buffer, as at shutdown
}

constexpr gde::MethodRow LOG_METHODS[] = {
        gde::method<&Logger::default_path>(
                "default_path", {}, "Returns the default log file path (&quot;user://logs/game.jsonl&quot;)."),
        gde::method<&Logger::default_format>("default_format", {}, "Returns the default log format string."),
        gde::method<&Logger::level_name>("level_name", {"level"}, "Returns the string name for a given log level."),
        gde::method<&Logger::suppress>("suppress", {"level"}, "Suppresses log messages below the specified level."),
        gde::method<&Logger::set_log_path>("set_log_path", {"path"}, "Set the log file path for JSONL output"),
        gde::method<&Logger::set_enable_jsonl>("set_enable_jsonl", {"enable"}, "Enable or disable JSONL file output"),
        gde::method<&Logger::get_log_path>("get_log_path", {}, "Get the current log file path"),
        gde::method<&Logger::set_text_format>("set_text_format", {"format"}, "Set the text format template"),
        gde::method<&Logger::get_text_format>("get_text_format", {}, "Get the current text format"),
        gde::method<&Logger::set_buffer_size>(
                "set_buffer_size", {"size"}, "Set buffer size (max entries before auto-flush)"),
        gde::method<&Logger::get_buffer_size>("get_buffer_size", {}, "Get current buffer size"),
        gde::method<&Logger::set_tag_width>(
                "set_tag_width", {"width"}, "Set the minimum width for the tag column (0 = no padding)."),
        gde::method<&Logger::get_tag_width>("get_tag_width", {}, "Get the current tag column width."),
        gde::method<&Logger::set_tag_suppression>("set_tag_suppression", {"tag", "level"},
                "Sets the lowest level still written for entries with exactly this tag, in place of "
                "[code]suppression[/code]: the tag may be quieter or louder than the rest. Tags compare exactly, case "
                "included.[br][br][codeblock lang=gdscript]Log.set_tag_suppression(&quot;Physics&quot;, "
                "Log.WARNING)[/codeblock]"),
        gde::method<&Logger::clear_tag_suppression>("clear_tag_suppression", {"tag"},
                "Removes the level set for this tag with [code]set_tag_suppression()[/code]: its entries follow "
                "[code]suppression[/code] again."),
        gde::method<&Logger::get_tag_suppressions>("get_tag_suppressions", {},
                "Returns the levels set per tag: a [Dictionary] of each tag and its level, ordered by tag."),
        gde::method<&Logger::get_buffer_count>("get_buffer_count", {}, "Get current number of buffered entries"),
        gde::method<&Logger::drain>("drain", {}, "Manually drain (flush) the buffer to file"),
        gde::method<&Logger::open_log>("open_log", {},
                "Opens the log file if a path is set but file isn&#39;t open yet. Call this after Godot&#39;s "
                "filesystem is ready if using default path."),
        gde::method<&Logger::set_max_file_size_kb>("set_max_file_size_kb", {"size_kb"},
                "Sets the size limit of the log file in KiB (1024 bytes); 0, the default, means no limit. When the "
                "next batch of records would take the file beyond it, or the file is beyond it already, the file is "
                "rotated before the batch is written: [code]game.jsonl[/code] becomes [code]game.1.jsonl[/code], an "
                "older [code]game.1.jsonl[/code] becomes [code]game.2.jsonl[/code], and so on, and a fresh "
                "[code]game.jsonl[/code] receives the batch. A record is never split across files, so a batch larger "
                "than the limit still goes whole into the fresh file. A negative size counts as 0."),
        gde::method<&Logger::get_max_file_size_kb>(
                "get_max_file_size_kb", {}, "Returns the size limit of the log file in KiB (0: no limit)."),
        gde::method<&Logger::set_max_files>("set_max_files", {"count"},
                "Sets how many log files rotation keeps in all, the current one included (default 5, at least 1); "
                "the oldest goes first."),
        gde::method<&Logger::get_max_files>(
                "get_max_files", {}, "Returns how many log files rotation keeps in all, the current one included."),
        gde::method<&builder_gd::start_verbose>("verbose", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a verbose")),
        gde::method<&builder_gd::start_info>("info", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("an info")),
        gde::method<&builder_gd::start_warning>("warning", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a warning")),
        gde::method<&builder_gd::start_error>("error", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("an error")),
        gde::method<&builder_gd::start_fatal>("fatal", {"tag", "message"}, SORVIC_LEVEL_STARTER_DOC("a fatal")),
        gde::method<&builder_gd::start_write>("write", {"tag"},
                "Start a fluent tagged log via the singleton. Tag accepts: String, StringName, or Object "
                "instance.[br][br]GDScript usage: Log.write(&quot;Tag&quot;).info(&quot;message&quot;) "
                "Log.write(self).info(&quot;spawned&quot;)"),
        gde::method<&builder_gd::start_tag>("tag", {"node"},
                "Starts a fluent log tagged with a node&#39;s script: its [code]class_name[/code], or else its "
                "[code].gd[/code] file name in PascalCase, or else [code]Unknown[/code]. A node without a script is "
                "tagged with its node name.[br][br][codeblock lang=gdscript]Log.tag(self).info(&quot;Ready&quot;)"
                "[/codeblock]"),
        gde::method<&builder_gd::start_tagged>("tagged", {"tag", "level", "message"},
                "Writes a tagged log message with the specified level from GDScript. Returns a LogBuilder for "
                "chaining [code].attach()[/code] calls."),
        // The property's accessors: script-callable, documented through the property.
        gde::method<&Logger::get_suppression>("get_suppression", {}, nullptr),
        gde::method<&Logger::set_suppression>("set_suppression", {"suppression"}, nullptr),
        gde::method<&Logger::set_capture_engine_errors>("set_capture_engine_errors", {"enable"},
                "Turns the capture of engine errors and warnings on or off. While it is on, every error and warning "
                "the engine reports ([code]push_error()[/code], [code]push_warning()[/code], script errors, failed "
                "engine checks) becomes an entry tagged [code]Engine[/code], with the level [code]ERROR[/code] or "
                "[code]WARNING[/code], the error&#39;s text as its message and the pairs [code]function[/code], "
                "[code]file[/code] and [code]line[/code]. Such an entry prints no console line of its own (the engine "
                "has printed it already); it goes through the buffer like any other, and an error flushes it. The "
                "library&#39;s own console lines never come back as entries. Off by default."),
        gde::method<&Logger::get_capture_engine_errors>("get_capture_engine_errors", {},
                "Returns whether engine errors and warnings are captured as log entries (see "
                "[method set_capture_engine_errors])."),
};

#undef SORVIC_LEVEL_STARTER_DOC

constexpr auto LOG_CONSTANTS = [] {
	std::array<gde::ConstantRow, level::LEVELS.size()> rows{};
	for (size_t i = 0; i < rows.size(); ++i) {
		rows[i] = {level::LEVELS[i].name.data(), int64_t(level::LEVELS[i].level), level::LEVELS[i].doc};
	}
	return rows;
}();

constexpr gde::PropertyRow LOG_PROPERTIES[] = {
        {"suppression", gde::ArgHolder<Level>::info, gde::PROPERTY_HINT_ENUM, level::LEVEL_HINT,
                gde::PROPERTY_USAGE_NONE, "set_suppression", "get_suppression",
                "The lowest level that is still written: entries below it are dropped from both the console and the "
                "file. Defaults to [code]VERBOSE[/code], which keeps everything. [code]suppress()[/code] sets it "
                "too.[br][br][codeblock lang=gdscript]Log.suppression = Log.ERROR[/codeblock]"},
};

} // namespace

extern const gde::ClassSpec LOG_CLASS;
const gde::ClassSpec LOG_CLASS{"Log", "Object", false, &gde::create_callback<Logger, LOG_CLASS>, &free_log, LOG_METHODS,
        LOG_CONSTANTS, LOG_PROPERTIES, LOG_CLASS_DOC};

} // namespace sorvic_logger::logger
