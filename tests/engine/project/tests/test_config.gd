## Settings of the Log singleton: defaults, clamps, suppression.
extends "res://lib/test_group.gd"

const DEFAULT_FORMAT := "{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}"


func test_defaults() -> void:
	check_eq(Log.get_log_path(), "user://logs/game.jsonl", "get_log_path()")
	check_eq(Log.default_path(), "user://logs/game.jsonl", "default_path()")
	check_eq(Log.default_format(), DEFAULT_FORMAT, "default_format()")
	check_eq(Log.get_text_format(), Log.default_format(), "get_text_format()")
	check_eq(Log.get_buffer_size(), 32, "get_buffer_size()")
	check_eq(Log.get_tag_width(), 32, "get_tag_width()")
	check_eq(Log.get_enable_jsonl(), true, "get_enable_jsonl()")
	check_eq(Log.get_buffer_count(), 0, "get_buffer_count()")
	check_eq(Log.suppression, Log.VERBOSE, "suppression")


func test_sizes_are_clamped() -> void:
	for case in [[0, 1], [-5, 1], [1, 1], [500, 500]]:
		Log.set_buffer_size(case[0])
		check_eq(Log.get_buffer_size(), case[1], "buffer size after set_buffer_size(%d)" % case[0])
	for case in [[-3, 0], [0, 0], [7, 7]]:
		Log.set_tag_width(case[0])
		check_eq(Log.get_tag_width(), case[1], "tag width after set_tag_width(%d)" % case[0])


func test_suppression() -> void:
	use_log_file("suppression")
	var notice := RegEx.create_from_string(
			"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\\t\\d+\\tVERBOSE\\t\\[\\]\\t"
			+ "Log: suppressing: WARNING\\t$")
	capture.clear()
	Log.suppress(Log.WARNING)
	var lines := capture.lines()
	check_eq(lines.size(), 1, "lines printed by suppress(WARNING)")
	for line in lines:
		check(notice.search(line) != null, "suppression notice: \"%s\"" % line.c_escape())
	check_eq(Log.suppression, 2, "suppression after suppress(WARNING)")

	# Below the level is dropped, the level itself passes.
	Log.info("Gate", "dropped")
	check_eq(Log.get_buffer_count(), 0, "buffered after an INFO entry under WARNING")
	Log.warning("Gate", "kept")
	check_eq(Log.get_buffer_count(), 1, "buffered after a WARNING entry under WARNING")

	capture.clear()
	Log.suppression = 99
	check_eq(errors_with("invalid Level variant").size(), 1, "errors for suppression = 99")
	check_eq(Log.suppression, 2, "suppression after the rejected value")

	# The notice is a VERBOSE line: not shown while WARNING is in force.
	capture.clear()
	Log.suppress(Log.VERBOSE)
	check_eq(capture.lines(), PackedStringArray(),
			"lines printed by suppress(VERBOSE) under WARNING")
	check_eq(Log.suppression, 0, "suppression after suppress(VERBOSE)")
