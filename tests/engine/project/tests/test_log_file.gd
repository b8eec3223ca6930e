## The log file through the engine's FileAccess: what is there stays, and a
## path that can't be opened is reported without stopping anything.
extends "res://lib/test_group.gd"


func test_existing_file_is_appended_to_on_a_line_of_its_own() -> void:
	# Existing content, and what must precede the first new record.
	var cases := [["old", "old\n"], ["old\n", "old\n"], ["", ""]]
	for i in cases.size():
		var path := "user://existing_%d.jsonl" % i
		var file := FileAccess.open(path, FileAccess.WRITE)
		file.store_string(cases[i][0])
		file.close()
		Log.set_log_path(path)
		Log.error("File", "appended")
		var text := FileAccess.get_file_as_string(path)
		var rest := text.substr(cases[i][1].length())
		check(text.begins_with(cases[i][1]) and rest.begins_with("{") and rest.count("\n") == 1
				and rest.ends_with("\n"),
				"file that held \"%s\" became \"%s\"" % [cases[i][0].c_escape(), text.c_escape()])


func test_unopenable_path_is_reported_and_the_batch_dropped() -> void:
	# Outside user:// no folder is made.
	var folder := OS.get_user_data_dir().path_join("missing_folder")
	var path := folder.path_join("game.jsonl")
	var report := "Failed to open log file: " + path
	capture.clear()
	Log.set_log_path(path)
	check_eq(Log.get_log_path(), path, "get_log_path()")
	check_eq(errors_with(report).size(), 1, "reports after set_log_path")
	Log.error("File", "lost")
	check_eq(errors_with(report).size(), 2, "reports after a flush to it")
	check_eq(Log.get_buffer_count(), 0, "buffered after the failed flush")
	check(not DirAccess.dir_exists_absolute(folder), "no folder is created")


func test_a_missing_folder_inside_user_is_made() -> void:
	var path := "user://made_folder/inner/game.jsonl"
	capture.clear()
	Log.set_log_path(path)
	Log.error("File", "kept")
	check_eq(errors_with("Failed to open log file").size(), 0, "open failures")
	check(FileAccess.get_file_as_string(path).contains("\"message\":\"kept\""),
			"the record is in the file")


func test_a_removed_or_cut_file_takes_the_later_records() -> void:
	# Removed as a user clearing the logs folder does, cut as logrotate or a
	# WRITE open does, moved away and a file put in its place.
	var changes := ["removed", "cut", "truncated by a WRITE open", "replaced"]
	if OS.get_name() == "Windows":
		changes = ["cut", "truncated by a WRITE open"] # Windows removes or replaces no open file
	for change: String in changes:
		var path := use_log_file("changed_" + change.replace(" ", "_"))
		check_eq(Log.get_log_file_path(), path, "the file written")
		for i in 40:
			Log.info("Changed", "before %d" % i)
		Log.drain()
		match change:
			"removed":
				DirAccess.remove_absolute(path)
			"cut":
				var file := FileAccess.open(path, FileAccess.READ_WRITE)
				file.resize(0)
				file.close()
			"truncated by a WRITE open":
				FileAccess.open(path, FileAccess.WRITE).close()
			"replaced":
				var other := FileAccess.open(path + ".new", FileAccess.WRITE)
				other.store_string("{\"message\":\"other\"}\n")
				other.close()
				DirAccess.rename_absolute(path + ".new", path)
		# A cut is seen before the next batch; the path is looked at once per
		# 50 ms at most, and these come later.
		OS.delay_msec(60)
		for i in 20:
			Log.info("Changed", "after %d" % i)
		var text := FileAccess.get_file_as_string(path)
		check(not text.contains(char(0)), "%s: no NUL byte" % change)
		var messages := field(read_records(path), "message")
		var expected: Array = ["other"] if change == "replaced" else []
		for i in 20:
			expected.append("after %d" % i)
		check_eq(messages, expected, change)
	check_eq(errors_with("log file").size(), 0, "reports")
