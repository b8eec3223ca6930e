## The engine makes user://logs only while its own file logging is on, which
## this project turns off: the default log path's folder is made for it.
extends "res://lib/test_group.gd"


func test_the_default_log_is_written_without_its_folder() -> void:
	check_eq(Log.get_log_path(), Log.default_path(), "the log path")
	check(not DirAccess.dir_exists_absolute(Log.default_path().get_base_dir()), "no folder before the first record")
	Log.error("Default", "kept")
	check_eq(errors_with("Failed to open log file").size(), 0, "open failures")
	check_eq(field(read_records(Log.default_path()), "message"), ["kept"], "the default log")
