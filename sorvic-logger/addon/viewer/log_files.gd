@tool
extends RefCounted
## The files of one log path. For `dir/game.jsonl` the first game instance
## writes `dir/game.jsonl` and instance n (n = 2, 3, …) `dir/game-n.jsonl`;
## their rotated files are `game.1.jsonl`, `game.2.jsonl`… and
## `game-n.1.jsonl`…, each renamed once, to a number above every earlier
## one, so the highest is the newest (files of the earlier scheme, which
## shifted every file up at each rotation, have the same names); the editor's
## own entries (tool scripts) go to `game-editor.jsonl`
## (`game-editor.1.jsonl`…). A name without an extension gets these at its end.

const LogNames := preload("log_names.gd")

## The instance number of the editor's file.
const EDITOR_INSTANCE := 0
const EDITOR_SUFFIX := LogNames.EDITOR_INSTANCE_NAME


## The log path itself (whether or not it exists yet), then the other files
## of its instances that exist: each instance's file before its rotated ones,
## the newest first; instances in number order, the editor's last.
static func files_of(path: String) -> PackedStringArray:
	var files := PackedStringArray([path])
	var dir := path.get_base_dir()
	var name := path.get_file()
	if name.is_empty() or not DirAccess.dir_exists_absolute(dir):
		return files
	var found: Array[Array] = []
	for file in DirAccess.get_files_at(dir):
		var numbers := numbers_of(file, name)
		if not numbers.is_empty() and file != name:
			found.append([int(numbers[0] == EDITOR_INSTANCE), numbers[0], int(numbers[1] > 0),
					-numbers[1], file])
	found.sort()
	for entry: Array in found:
		files.append(dir.path_join(entry[4]))
	return files


## [instance, rotation] of `file` among the files of the log file named
## `log_name` (instance 1 is the log file's own, EDITOR_INSTANCE the
## editor's, rotation 0 the current file), or [] when it is not one of them.
static func numbers_of(file: String, log_name: String) -> PackedInt32Array:
	var dot := log_name.rfind(".")
	var stem := log_name.left(dot) if dot > 0 else log_name
	var extension := log_name.substr(dot) if dot > 0 else ""
	if (not file.begins_with(stem) or not file.ends_with(extension)
			or file.length() < log_name.length()):
		return PackedInt32Array()
	var middle := file.substr(stem.length(), file.length() - stem.length() - extension.length())
	var instance := 1
	var rotation := 0
	if middle.begins_with(LogNames.INSTANCE_MARK):
		middle = middle.substr(LogNames.INSTANCE_MARK.length())
		var end := middle.find(LogNames.ROTATION_MARK)
		var number := middle.left(end) if end >= 0 else middle
		if number == EDITOR_SUFFIX:
			instance = EDITOR_INSTANCE
		elif not _is_number(number) or number.to_int() < 2:
			return PackedInt32Array()
		else:
			instance = number.to_int()
		middle = middle.substr(number.length())
	if middle.begins_with(LogNames.ROTATION_MARK):
		var number := middle.substr(LogNames.ROTATION_MARK.length())
		if not _is_number(number) or number.to_int() < 1:
			return PackedInt32Array()
		rotation = number.to_int()
	elif not middle.is_empty():
		return PackedInt32Array()
	return PackedInt32Array([instance, rotation])


## Digits only, without a leading zero.
static func _is_number(text: String) -> bool:
	return (not text.is_empty() and text.is_valid_int() and text[0] != "0" and text[0] != "+"
			and text[0] != "-")


## How the file view names `file` among the files of `log_path`:
## "game.jsonl", "game-2.jsonl (instance 2)", "game.1.jsonl (older)".
static func label_of(file: String, log_path: String) -> String:
	var numbers := numbers_of(file.get_file(), log_path.get_file())
	if numbers.is_empty() or file.get_base_dir() != log_path.get_base_dir():
		return file.get_file()
	var notes := PackedStringArray()
	if numbers[0] == EDITOR_INSTANCE:
		notes.append("the editor's")
	elif numbers[0] > 1:
		notes.append("instance %d" % numbers[0])
	if numbers[1] > 0:
		notes.append("older")
	return file.get_file() if notes.is_empty() else "%s (%s)" % [file.get_file(), ", ".join(notes)]
