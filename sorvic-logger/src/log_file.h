// The log file, the sink of the records: the path, the handle held open and
// where its writes end, rotation at the size limit, the batch write and the
// crash write. Every call runs under the file lock (the lock table is in
// logger.h).
#pragma once

#include "gdextension/engine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sorvic_logger::logger {

class LogFile {
public:
	explicit LogFile(std::string_view path) : path_(path) {}

	const std::string &path() const { return path_; }
	// A new path: its file is opened at once.
	void set_path(std::string path);
	// Start-up configuration: the path only, no file is opened.
	void use_path(std::string path) { path_ = std::move(path); }

	bool is_open() const { return bool(file_); }
	// Opens the file at the path, in place of the one held.
	void open();
	// Writes a batch's text, opening the file when none is held and rotating it
	// first when the text would take it beyond `max_file_size_kb` (0: no limit).
	void write_batch(const std::string &text, int32_t max_file_size_kb, int32_t max_files);
	// The crash path's write: stored and flushed, nothing checked.
	void write_on_crash(const std::string &text);

	// `r_length`, when given, receives the length of the file as opened.
	static gde::FileHandle open_log_file(std::string_view path, uint64_t *r_length = nullptr);

private:
	void rotate_log_file(int32_t max_files);

	std::string path_;
	gde::FileHandle file_;
	// With a handle held (always opened from path_): where its writes end.
	uint64_t held_size_ = 0;
};

} // namespace sorvic_logger::logger
