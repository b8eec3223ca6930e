#include "output/log_file.h"

#include "output/file_names.h"
#include "output/report_sites.h"
#include "record/console_text.h"

#include <vector>

namespace sorvic_logger::output {

namespace {

constexpr std::string_view OPEN_FAILED = "Failed to open log file: ";
constexpr std::string_view WRITE_FAILED = "Failed to write log file: ";
constexpr std::string_view ROTATE_FAILED = "Failed to rotate log file: ";
constexpr uint8_t LINE_FEED = 10;
constexpr uint64_t KIB = 1024;

} // namespace

void LogFile::set_path(std::string path) {
	// The file already held stays held: a second handle to it may be refused
	// (on Windows the engine opens files for exclusive use with save-and-swap on).
	if (file_ && path == path_) {
		return;
	}
	// Another path's claim goes once its file is no longer held.
	InstanceClaim previous;
	if (path != path_) {
		previous = std::move(claim_);
		file_path_.clear();
	}
	path_ = std::move(path);
	open();
}

const std::string &LogFile::file_path() {
	if (!claim_.held()) {
		file_path_ = claim_.claim(path_, gde::is_editor_hint());
	}
	return file_path_;
}

void LogFile::open() {
	const std::string &target = file_path();
	if (target.empty()) {
		gde::report_error(std::string(OPEN_FAILED) + record::console_text(path_), OPEN_LOG_FILE_SITE);
		file_ = gde::FileHandle();
		return;
	}
	uint64_t length = 0;
	// Opened before the old handle goes, so the file is never without one.
	gde::FileHandle opened = open_log_file(target, &length);
	if (!opened && claim_.held()) {
		// The claimed file can't be written (read-only, left by a run as another
		// user): the next free number can, in the same folder.
		InstanceClaim next;
		std::string other = next.claim(path_, gde::is_editor_hint(), claim_.number() + 1);
		if (next.held()) {
			opened = open_log_file(other, &length);
		}
		if (opened) {
			gde::report_warning(
			        "Writing " + record::console_text(other) + " instead of " + record::console_text(target),
			        OPEN_LOG_FILE_SITE);
			claim_ = std::move(next);
			file_path_ = std::move(other);
		}
	}
	file_ = std::move(opened);
	held_size_ = length;
	path_checked_at_.reset(); // opened by its path just now
}

bool LogFile::ready(uint64_t now_msec, bool look_at_path) {
	if (!file_) {
		return false;
	}
	// Cut or grown: the handle's end is not where the last write left it. Looked
	// at before every write, so a cut file never gets a gap of NUL bytes. Read,
	// not asked: the last byte written must be there and nothing after it. That
	// is three calls to the system, the fewest the engine's files (C streams)
	// allow: the seek (the write left the handle at the end, and a read from
	// there finds nothing in a cut file as in a whole one), a read of the last
	// block, and a read that finds nothing (the stream takes only that for the
	// end, not a short read). The seek goes to the start of the block: to its
	// middle the stream reads up to there first; to the end it asks the size and
	// reads the block, which stays in its buffer and splits the next write in
	// two. The read that finds the end leaves the buffer empty, so the write then
	// goes out whole from there, with no seek of its own.
	const uint64_t from = held_size_ > 0 ? (held_size_ - 1) / STREAM_BUFFER * STREAM_BUFFER : 0;
	file_.seek(from);
	if (file_.get_buffer(end_read_.data(), held_size_ - from + 1) != held_size_ - from) {
		return false;
	}
	// Removed, moved away or replaced: the path no longer names a file of this
	// size. Two looks at the path cost more than the handle's, so at most one
	// pair per PATH_CHECK_MSEC: a burst of batches pays for it once.
	if (!look_at_path && path_checked_at_ && now_msec - *path_checked_at_ < PATH_CHECK_MSEC) {
		return true;
	}
	const bool just_opened = !path_checked_at_; // by its path, since the last write
	path_checked_at_ = now_msec;
	return (just_opened && !look_at_path) ||
	       (gde::FileHandle::exists(file_path_) && gde::FileHandle::size_of(file_path_) == int64_t(held_size_));
}

void LogFile::reopen() {
	if (file_) {
		// The old handle goes first: Windows may refuse a second one.
		file_ = gde::FileHandle();
		// A claim gone with a cleared folder may have been taken by another
		// instance since: this one moves to the next free number.
		if (!claim_.renew()) {
			file_path_ = claim_.claim(path_, gde::is_editor_hint());
		}
	}
	open();
}

void LogFile::write_batch(const std::string &text, uint64_t now_msec) {
	if (!ready(now_msec)) {
		reopen();
		if (!file_) {
			return; // reported by open_log_file; this batch is lost
		}
	}
	const uint64_t limit = uint64_t(max_file_size_kb_) * KIB;
	if (limit > 0 && !text.empty() && held_size_ > 0 && held_size_ + text.size() > limit) {
		rotate_log_file();
		if (!file_) {
			return; // reported by open_log_file; this batch is lost
		}
	}
	write(text);
}

void LogFile::write(std::string_view text) {
	// In pieces of whole lines, each flushed on its own: the stream hands whole
	// buffers of a longer text to the disk and holds the rest, so a process that
	// ends between those writes (a crash, a kill) would leave a torn line.
	size_t start = 0;
	do {
		size_t end = text.size();
		if (end - start > STREAM_BUFFER) {
			end = text.rfind('\n', start + STREAM_BUFFER - 1) + 1;
			if (end <= start) { // one line longer than a piece: on its own
				end = std::min(text.find('\n', start), text.size() - 1) + 1;
			}
		}
		if (end > start) {
			file_.store_buffer(text.substr(start, end - start));
		}
		file_.flush();
		start = end;
	} while (start < text.size());
	const uint64_t written = held_size_ + text.size();
	if (file_.write_failed()) {
		gde::report_error(std::string(WRITE_FAILED) + record::console_text(file_path_), FLUSH_BUFFER_SITE);
		// What reached the file of this text goes too, so that every line stays a whole record.
		if (file_.get_length() > held_size_) {
			file_.resize(held_size_);
		}
		// The handle keeps its error once it has one: the next batch opens the file afresh.
		file_ = gde::FileHandle();
		return;
	}
	held_size_ = written;
}

void LogFile::rotate_log_file() {
	const int32_t max_files = max_files_;
	// The engine closes the file when its last reference goes, and Windows renames no open file.
	file_ = gde::FileHandle();
	const size_t name_start = file_path_.find_last_of("/\\") + 1; // 0 when there is no folder
	const std::string_view log_name = std::string_view(file_path_).substr(name_start);
	std::vector<int64_t> numbers;
	for (const std::string &name : gde::files_in(file_path_.substr(0, name_start))) {
		if (const int64_t n = rotation_number(name, log_name); n > 0) {
			numbers.push_back(n);
		}
	}
	const RotationPlan plan = plan_rotation(std::move(numbers), max_files, highest_rotated_);
	// The current file first: when it can't leave the path, every older file stays.
	bool ok = (plan.next > 0 ? gde::rename_file(file_path_, rotated_name(file_path_, plan.next))
	                         : gde::remove_file(file_path_)) == gde::FileHandle::OK;
	if (ok && plan.next > 0) {
		highest_rotated_ = plan.next;
	}
	std::string failed = ok ? std::string() : file_path_;
	for (const int64_t n : plan.removed) {
		if (!ok) {
			break;
		}
		const std::string name = rotated_name(file_path_, n);
		ok = gde::remove_file(name) == gde::FileHandle::OK;
		if (!ok) {
			failed = name;
		}
	}
	if (!ok) {
		gde::report_error(std::string(ROTATE_FAILED) + record::console_text(failed), ROTATE_LOG_FILE_SITE);
	}
	// A fresh file, or the current one again when it couldn't be renamed.
	open();
}

gde::FileHandle LogFile::open_log_file(std::string_view path, uint64_t *r_length) {
	const bool exists = gde::FileHandle::exists(path);
	if (!exists) {
		make_folder_for(path);
	}
	// A new file is made with WRITE_READ: the engine diverts WRITE opens to a
	// temporary file, renamed only at close, when save-and-swap is on.
	gde::FileHandle file =
	        gde::FileHandle::open(path, exists ? gde::FileHandle::READ_WRITE : gde::FileHandle::WRITE_READ);
	if (!file) {
		gde::report_error(std::string(OPEN_FAILED) + record::console_text(path), OPEN_LOG_FILE_SITE);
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
			file.flush(); // the file's size is what the next batch compares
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

} // namespace sorvic_logger::output
