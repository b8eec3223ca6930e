// The log file, the sink of the records: the path, the instance file this
// process claimed for it (log_claim), the handle held open and where its writes
// end, rotation at the size limit, and the writes of a batch or the crash path.
// Every call runs under the file lock (the lock table is in logger.h).
#pragma once

#include "gdextension/classes/engine.h"
#include "output/log_claim.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvic_logger::output {

// The least time between two looks at whether the path still names the held
// file: batches written closer together than this go to the file as it was
// last seen, a removed one included.
inline constexpr uint64_t PATH_CHECK_MSEC = 50;
// Log file rotation: no size limit, and five files in all once there is one.
inline constexpr int32_t DEFAULT_MAX_FILE_SIZE_KB = 0;
inline constexpr int32_t DEFAULT_MAX_FILES = 5;

class LogFile {
public:
	explicit LogFile(std::string_view path) : path_(path) {}
	LogFile(const LogFile &) = delete;
	LogFile &operator=(const LogFile &) = delete;
	// The file is closed before its claim goes, so the next instance to claim it finds it free.
	~LogFile() { file_ = gde::FileHandle(); }

	const std::string &path() const { return path_; }
	// The file this process writes for the path, claimed now if it isn't yet;
	// empty when every instance file is in use.
	const std::string &file_path();
	// A new path: its file is opened at once.
	void set_path(std::string path);
	// Start-up configuration: the path only, no file is opened.
	void use_path(std::string path) { path_ = std::move(path); }

	bool is_open() const { return bool(file_); }
	// Opens the file at the path, in place of the one held.
	void open();
	// The rotation limits: the size a file may reach (0: no limit) and how many
	// files are kept, the one written included. Configuration, set and read
	// under the object lock as the path is.
	void set_max_file_size_kb(int32_t size_kb) { max_file_size_kb_ = size_kb > 0 ? size_kb : 0; }
	int32_t max_file_size_kb() const { return max_file_size_kb_; }
	void set_max_files(int32_t count) { max_files_ = count > 1 ? count : 1; }
	int32_t max_files() const { return max_files_; }

	// Whether the next write may go to the held file: one is held, and it is
	// still the file at its path as the last write left it (not removed, moved
	// away, replaced, cut or written by another). The path is looked at once per
	// PATH_CHECK_MSEC, or now when `look_at_path`. `now_msec`: engine ticks.
	bool ready(uint64_t now_msec, bool look_at_path = false);
	// The file at the path opened, in place of a held one that is not ready:
	// made again when it went, written at its end when it was cut or grew.
	void reopen();
	// Writes a batch's text, to the file at the path (reopened when the held one
	// is not ready), rotating it first when the text would take it beyond the
	// size limit. `now_msec`: the engine ticks of the batch's last record.
	void write_batch(const std::string &text, uint64_t now_msec);
	// Writes the text to the held file, which ready() or reopen() has just
	// given: the crash path's write, which rotates nothing.
	void write(std::string_view text);

	// `r_length`, when given, receives the length of the file as opened.
	static gde::FileHandle open_log_file(std::string_view path, uint64_t *r_length = nullptr);

private:
	// What a C stream buffers of a file (glibc: the file system's block size, 4
	// KiB on the common ones; the Windows CRT: 4 KiB): a text of at most this
	// much, handed over into an empty buffer and flushed, reaches the disk in one
	// write, and a read from the start of such a block is one read of the disk's.
	static constexpr size_t STREAM_BUFFER = 4096;

	void rotate_log_file();

	std::string path_;
	int32_t max_file_size_kb_ = DEFAULT_MAX_FILE_SIZE_KB;
	int32_t max_files_ = DEFAULT_MAX_FILES;
	// The highest number this process gave a rotated file, the floor of the
	// next: numbers never go back within a run, whatever was removed meanwhile.
	int64_t highest_rotated_ = 0;
	InstanceClaim claim_;
	std::string file_path_; // the claimed file; empty before a claim
	gde::FileHandle file_;
	// With a handle held (always opened from file_path_): where its writes end.
	uint64_t held_size_ = 0;
	// When the path was last seen to name the held file (engine ticks); none
	// since the file was opened by it.
	std::optional<uint64_t> path_checked_at_;
	// What ready() reads of the held file's last block, and one byte more.
	std::array<char, STREAM_BUFFER + 1> end_read_{};
};

} // namespace sorvic_logger::output
