## Texts a game prints that read like the engine's crash report or a failed
## engine check ("FATAL: ..."): the game goes on, and every record it logs
## after them reaches the file, with capture of engine errors off and on.
extends "res://lib/test_group.gd"

## How each text is printed, and the text.
const TEXTS := [
	["push_error", "FATAL: could not load config, using defaults"],
	["push_warning", "FATAL: low memory"],
	["printerr", "[chat] Kim: handle_crash: Program crashed with signal 11"],
	["printerr", "[chat] Kim: CrashHandlerException: Program crashed"],
]


func _print(how: String, text: String) -> void:
	match how:
		"push_error":
			push_error(text)
		"push_warning":
			push_warning(text)
		"printerr":
			printerr(text)


func test_every_record_after_a_crash_like_text_reaches_the_file() -> void:
	for capture_on in [false, true]:
		var path := use_log_file("crash_like_texts_%s" % ("captured" if capture_on else "plain"))
		Log.set_capture_engine_errors(capture_on)
		var expected := []
		for text: Array in TEXTS:
			Log.info("Chat", "before: " + text[1])
			expected.append("before: " + text[1])
			_print(text[0], text[1])
			if capture_on and text[0] != "printerr":
				expected.append(text[1])
			for i in 3:
				Log.info("Chat", "after %d: %s" % [i, text[1]])
				expected.append("after %d: %s" % [i, text[1]])
		Log.error("Chat", "an error, written at once")
		expected.append("an error, written at once")
		check_eq(Log.get_buffer_count(), 0,
				"buffered after the ERROR entry (capture %s)" % capture_on)
		Log.set_capture_engine_errors(false)
		check_eq(field(read_records(path), "message"), expected,
				"messages in the file (capture %s)" % capture_on)
		# A new path goes on too.
		var next := use_log_file("crash_like_texts_next")
		Log.info("Chat", "in the next file")
		check_eq(field(read_records(next), "message"), ["in the next file"],
				"messages in the next file")
