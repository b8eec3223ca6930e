## With capture on, the engine's errors and warnings are records tagged "Engine".
extends "res://lib/test_group.gd"


func test_capture_is_off_by_default() -> void:
	check_eq(Log.get_capture_engine_errors(), false, "capture at start-up")
	var path := use_log_file("capture_off")
	push_error("not a record")
	check_eq(read_records(path), [] as Array[Dictionary], "records")


func test_push_error_lands_in_the_file_and_flushes() -> void:
	var path := use_log_file("capture_push_error")
	Log.set_capture_engine_errors(true)
	Log.info("Before", "waiting in the buffer")
	var lines_before := capture.lines().size()
	push_error("Inventory slot out of range")
	check_eq(Log.get_buffer_count(), 0, "an ERROR flushes the buffer")
	# The engine printed the error; the library adds no console line of its own.
	check_eq(capture.lines().size(), lines_before, "console lines added")
	Log.set_capture_engine_errors(false)
	var records := read_records(path)
	check_eq(field(records, "tag"), ["Before", "Engine"], "tags")
	if records.size() == 2:
		var error: Dictionary = records[1]
		check_eq(error.level, "ERROR", "level")
		check_eq(error.message, "Inventory slot out of range", "message")
		var attached: Dictionary = error.get("attached", {})
		check_eq(attached.keys().size(), 4, "attached pairs")
		check("function" in attached and "file" in attached, "function and file attached")
		check(attached.get("line", "").is_valid_int(), "line attached as its number")
		# Raised by this script: the engine's backtrace of it, as the engine formats it.
		var backtrace: String = attached.get("script_backtrace", "")
		check(backtrace.begins_with("GDScript backtrace"),
				"script backtrace attached: %s" % backtrace.c_escape())
		var frame := ("test_push_error_lands_in_the_file_and_flushes "
				+ "(res://tests/test_engine_errors.gd:17)")
		check(frame in backtrace,
				"the backtrace names this test's line: %s" % backtrace.c_escape())


func test_push_warning_is_a_buffered_warning() -> void:
	var path := use_log_file("capture_push_warning")
	Log.set_capture_engine_errors(true)
	push_warning("Texture is large")
	check_eq(Log.get_buffer_count(), 1, "a WARNING waits in the buffer")
	Log.set_capture_engine_errors(false)
	var records := read_records(path)
	check_eq(field(records, "level"), ["WARNING"], "levels")
	check_eq(field(records, "message"), ["Texture is large"], "messages")


## The library's own console lines for WARNING, ERROR and FATAL entries reach
## the engine's loggers; none comes back as a record.
func test_the_librarys_own_lines_do_not_come_back() -> void:
	var path := use_log_file("capture_own_lines")
	Log.set_capture_engine_errors(true)
	Log.warning("Own", "w")
	Log.error("Own", "e")
	Log.fatal("Own", "f")
	Log.set_capture_engine_errors(false)
	var records := read_records(path)
	check_eq(field(records, "tag"), ["Own", "Own", "Own"], "tags")
	check_eq(field(records, "level"), ["WARNING", "ERROR", "FATAL"], "levels")
