## The file moved away right before the crash: the buffered records go to a
## new file at the path, and the moved one keeps what it held (on Windows the
## move fails, and they follow the rest).
extends "res://crash_file/file_change.gd"


func change(path: String) -> void:
	var moved := DirAccess.rename_absolute(path, path + ".old")
	check_eq(moved != OK, windows(), "the open file could be moved")


func expected_at_path() -> Array:
	return written() + buffered() if windows() else buffered()


func test_the_moved_file_kept_what_it_held() -> void:
	if windows():
		return
	check_eq(field(read_records(log_path() + ".old"), "message"), written(),
			"messages in the moved file")
