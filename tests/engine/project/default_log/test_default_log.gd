## The engine makes user://logs only while its own file logging is on, which
## this project turns off: the default log path's folder is made for it.
extends "res://lib/test_group.gd"


func test_the_default_log_is_written_without_its_folder() -> void:
	check_eq(Log.get_log_path(), Log.default_path(), "the log path")
	# What the suite's earlier runs left; this run has opened no file yet.
	var folder := Log.default_path().get_base_dir()
	for claim in DirAccess.get_directories_at(folder):
		DirAccess.remove_absolute(folder.path_join(claim).path_join("pid"))
		DirAccess.remove_absolute(folder.path_join(claim))
	for file in DirAccess.get_files_at(folder):
		DirAccess.remove_absolute(folder.path_join(file))
	DirAccess.remove_absolute(folder)
	check(not DirAccess.dir_exists_absolute(folder), "no folder before the first record")
	Log.error("Default", "kept")
	check_eq(errors_with("Failed to open log file").size(), 0, "open failures")
	check_eq(field(read_records(Log.default_path()), "message"), ["kept"], "the default log")
