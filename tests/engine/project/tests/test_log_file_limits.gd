## The log file under the engine's save-and-swap, the held path set again, and
## size-bounded files kept to max_files.
extends "res://lib/test_group.gd"


func _temporary_files(name: String) -> PackedStringArray:
	var found: PackedStringArray = []
	for file in DirAccess.get_files_at("user://"):
		if file.begins_with(name) and file != name:
			found.append(file)
	return found


func test_with_save_and_swap_the_file_is_there_under_its_name_after_the_first_write() -> void:
	OS.set_use_file_access_save_and_swap(true)
	var path := use_log_file("save_and_swap")
	Log.error("Swap", "first")
	check(FileAccess.file_exists(path), "the file is there after the first write")
	check_eq(_temporary_files(path.get_file()), PackedStringArray(), "temporary files beside it")
	# On Windows the engine opens files for exclusive use with save-and-swap
	# on: the held file can't be read beside the library's handle.
	if OS.get_name() != "Windows":
		var text := FileAccess.get_file_as_string(path)
		check(text.begins_with("{") and text.count("\n") == 1 and "\"first\"" in text,
				"the file after the first write holds \"%s\"" % text.c_escape())
	# Setting the held path again keeps writing to it.
	Log.info("Swap", "second")
	Log.set_log_path(path)
	Log.error("Swap", "third")
	OS.set_use_file_access_save_and_swap(false)
	check_eq(errors_with("Failed to open log file").size(), 0, "open failures")
	# Another file lets go of this one, which can then be read everywhere.
	use_log_file("released")
	check_eq(field(read_records(path), "message"), ["first", "second", "third"],
			"messages in the file")


## The rotated files of user://rotated.jsonl there, oldest (lowest number) first.
func _rotated_files() -> Array:
	var numbers: Array = []
	for name in DirAccess.get_files_at("user://"):
		var middle := name.trim_prefix("rotated.").trim_suffix(".jsonl")
		if name.begins_with("rotated.") and name.ends_with(".jsonl") and middle.is_valid_int():
			numbers.append(middle.to_int())
	numbers.sort()
	return numbers.map(func(n: int) -> String: return "user://rotated.%d.jsonl" % n)


func test_rotation_keeps_max_files_whole_batches_within_the_limit() -> void:
	for path: String in _rotated_files() + ["user://rotated.jsonl"]:
		DirAccess.remove_absolute(path)
	use_log_file("rotated")
	Log.set_max_file_size_kb(1)
	Log.set_max_files(3)
	Log.set_buffer_size(4)
	var sent: Array = []
	var seen := {} # rotated file -> its text when first seen
	for i in 40:
		sent.append("entry %d" % i)
		Log.info("Rotate", sent.back())
		for path: String in _rotated_files():
			var text := FileAccess.get_file_as_string(path)
			check_eq(seen.get(path, text), text, "%s as it was rotated" % path)
			seen[path] = text
	Log.drain()
	Log.set_max_file_size_kb(0)
	Log.set_max_files(5)
	var files := _rotated_files()
	check_eq(files.size(), 2, "two rotated files besides the current one")
	check(seen.size() > 2, "older rotated files went")
	var kept: Array = []
	for path: String in files + ["user://rotated.jsonl"]:
		var length := FileAccess.get_file_as_bytes(path).size()
		check(length > 0 and length <= 1024, "%s holds %d bytes" % [path, length])
		var messages := field(read_records(path), "message")
		check(messages.size() % 4 == 0, "%s holds whole batches" % path)
		kept.append_array(messages)
	check_eq(kept, sent.slice(sent.size() - kept.size()), "the newest entries, in order")
	check_eq(errors_with("Failed to rotate log file").size(), 0, "rotation failures")
