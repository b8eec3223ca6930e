## The file removed right before the crash: the buffered records go to a new
## file at the path (on Windows the removal fails, and they follow the rest).
extends "res://crash_file/file_change.gd"


func change(path: String) -> void:
	var removed := DirAccess.remove_absolute(path)
	check_eq(removed != OK, windows(), "the open file could be removed")


func expected_at_path() -> Array:
	return written() + buffered() if windows() else buffered()
