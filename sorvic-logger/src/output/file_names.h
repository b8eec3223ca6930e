// The names of a log path's files: an instance's file and the rotated ones.
// How a log file rotates: The file at the path is renamed once, to the next
// number of its folder ("logs/game.jsonl" becomes "logs/game.<n>.jsonl", n one
// above the highest there, so that numbers go on growing across runs), and is
// never renamed again; the lowest numbers beyond max_files go. Within a run no
// number is taken twice, even when every rotated file was removed meanwhile: a
// shipper that keeps its place by file name would take the new file for the
// one it read. A shipper that follows the glob sees each rotated file under
// one name for the rest of its life, and one that follows the path sees the
// file leave it once. Pure code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvic_logger::output {

// What goes before the extension of the log path's name: instance n's mark and
// number ("game-2.jsonl"), the editor's in place of a number
// ("game-editor.jsonl"), then a rotated file's mark and number ("game.3.jsonl",
// "game-2.3.jsonl"). The editor's viewer reads the files by the same names.
inline constexpr std::string_view INSTANCE_MARK = "-";
inline constexpr std::string_view EDITOR_INSTANCE_NAME = "editor";
inline constexpr std::string_view ROTATION_MARK = ".";

// `text` put in front of the file name's extension: "logs/game.jsonl" with
// "-2" gives "logs/game-2.jsonl"; a name without an extension gets it at its end.
std::string before_extension(std::string_view path, std::string_view text);

// The rotated file numbered `n` of the log file at `path`.
std::string rotated_name(std::string_view path, int64_t n);

// The number of the file named `name` when it is a rotated file of the log
// file named `log_name` (file names, no folder), else 0.
int64_t rotation_number(std::string_view name, std::string_view log_name);

struct RotationPlan {
	int64_t next = 0;             // the number the current file takes; 0: it is removed
	std::vector<int64_t> removed; // rotated files that go, the oldest first
};

// What a rotation does, given the numbers of the rotated files there,
// `max_files`, the files kept in all, the current one included, and
// `highest_used`, the highest number this process has given a file.
RotationPlan plan_rotation(std::vector<int64_t> numbers, int32_t max_files, int64_t highest_used);

} // namespace sorvic_logger::output
