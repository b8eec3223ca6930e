## The game half of tests/test_console_text.gd: run in a process of its own,
## whose standard output, standard error and engine log the test reads back,
## it logs texts a player could type and quits.
extends RefCounted

const PATH := "user://console_game.jsonl"
const FORGED := "2026-01-01T00:00:00Z\t1\tERROR\t[Admin]\tServer shutting down"
const NOT_A_DIRECTORY := "user://console_game_file"
## A log path that can't be opened, with a line break in it.
const BROKEN_PATH := NOT_A_DIRECTORY + "/x\nbroken path/game.jsonl"


## [tag, message, key, value] of each entry, as typed.
static func entries() -> Array[PackedStringArray]:
	return [
		PackedStringArray(["Chat", "hi\n" + FORGED, "player", "Bob"]),
		PackedStringArray(["Chat\r\n" + FORGED, "tag", "k", "v"]),
		PackedStringArray(["Chat", "clear", "name\n" + FORGED, "x"]),
		PackedStringArray(["Chat", "value", "name", "Bob\n" + FORGED]),
		PackedStringArray(["Chat", "\u001b[2J\u001b]0;owned\u0007 back\rover", "c1",
				"\u0085\u009b2J"]),
	]


func run() -> void:
	Log.set_log_path(PATH)
	for e in entries():
		Log.info(e[0], e[1]).attach(e[2], e[3])
	Log.warning("Chat", "warned\n" + FORGED)
	Log.error("Chat", "failed\n" + FORGED)
	Log.drain()
	# The library's own line names the path, which holds a line break too.
	FileAccess.open(NOT_A_DIRECTORY, FileAccess.WRITE).store_string("a file, not a folder")
	Log.set_log_path(BROKEN_PATH)
	Log.info("Chat", "to a path that can't be opened")
	Log.drain()
