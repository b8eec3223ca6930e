## Entries from script to console and file.
extends "res://lib/test_group.gd"


func test_fluent_entry_is_one_compact_record_and_one_console_line() -> void:
	var path := use_log_file("fluent")
	capture.clear()
	var before := Time.get_ticks_msec()
	Log.write("Network").info("Connected").attach("port", 8080)
	var after := Time.get_ticks_msec()
	var lines := capture.lines()
	var records := read_records(path)
	check_eq(records.size(), 1, "records")
	if records.size() != 1:
		return
	var record := records[0]
	var timestamp: String = record.get("timestamp", "")
	var ticks := int(record.get("ticks_msec", -1))
	check(RegEx.create_from_string(TIMESTAMP_PATTERN).search(timestamp) != null,
			"timestamp \"%s\"" % timestamp)
	check(ticks >= before and ticks <= after,
			"ticks_msec %d within %d..%d" % [ticks, before, after])
	# The exact line: member order, no whitespace, the attached number as text.
	var expected := ('{"timestamp":"%s","tag":"Network","level":"INFO","message":"Connected",'
			+ '"ticks_msec":%d,"attached":{"port":"8080"}}\n') % [timestamp, ticks]
	check_eq(FileAccess.get_file_as_string(path), expected, "log file")
	# Same clock readings on the console; the tag right-aligned in 32 + 2 columns.
	var line := "%s\t%d\tINFO\t%s\tConnected\tport=8080" % [timestamp, ticks, "[Network]".lpad(34)]
	check_eq(lines, PackedStringArray([line]), "console lines")


func test_error_entry_flushes_what_was_buffered_before_it() -> void:
	var path := use_log_file("error_flush")
	capture.clear()
	Log.info("Flush", "first")
	Log.warning("Flush", "second")
	check_eq(Log.get_buffer_count(), 2, "buffered before the ERROR entry")
	check_eq(FileAccess.get_file_as_string(path), "", "file before the ERROR entry")
	Log.error("Flush", "third")
	check_eq(Log.get_buffer_count(), 0, "buffered after the ERROR entry")
	var records := read_records(path)
	check_eq(field(records, "message"), ["first", "second", "third"], "messages in the file")
	check_eq(field(records, "level"), ["INFO", "WARNING", "ERROR"], "levels in the file")
	# WARNING and ERROR reach the console as an engine warning and an engine error.
	var reported := capture.errors().map(func(e: Dictionary) -> Array:
		return [e.type, e.text.get_slice("\t", 2)])
	check_eq(reported, [[Logger.ERROR_TYPE_WARNING, "WARNING"], [Logger.ERROR_TYPE_ERROR, "ERROR"]],
			"engine warnings and errors (type, level column)")


func test_builder_writes_once_with_its_last_level() -> void:
	var path := use_log_file("builders")
	Log.write("Silent")  # no level: nothing at all
	Log.info("Twice", "first").error("second")
	LogBuilder.new().info("inert")
	var kept := Log.write("Kept").verbose("held")
	check_eq(Log.get_buffer_count(), 0, "buffered while the builder is held")
	kept = null
	var records := read_records(path)
	check_eq(field(records, "tag"), ["Twice", "Kept"], "tags written")
	check_eq(field(records, "level"), ["ERROR", "VERBOSE"], "levels written")
	check_eq(field(records, "message"), ["second", "held"], "messages written")
