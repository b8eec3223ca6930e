## A stand-in for a game that logs, run from the editor check: sends the
## messages the library sends over the debugger, five records in three
## messages with one record missing between them, and then idles until the
## editor stops it.
extends Node

const RECORDS_MESSAGE := "sorvic_logger:records"
const SCRIPT_PATH := "res://stand_in/game.gd"
## The line the records say they were made at, and its function.
const SOURCE_LINE := 30
const SOURCE_FUNCTION := "_send"


func _ready() -> void:
	if not EngineDebugger.is_active():
		printerr("stand-in game: no debugger to send to")
		return
	_send.call_deferred()


static func _record(second: int, level: String, tag: String, message: String,
		attached := {}) -> String:
	var record := {"timestamp": "2025-03-14T09:27:%02dZ" % second, "tag": tag, "level": level,
			"message": message, "ticks_msec": 100 + second}
	if not attached.is_empty():
		record["attached"] = attached
	return JSON.stringify(record, "", false)


func _send() -> void:
	EngineDebugger.send_message(RECORDS_MESSAGE, _message(0, [
		_sourced(_record(1, "INFO", "Boot", "Started", {"scene": "main"})),
		_record(2, "INFO", "Native", "From C++"),
	]))
	# Sequence 2 never arrives.
	EngineDebugger.send_message(RECORDS_MESSAGE, _message(3, [
		_sourced(_record(3, "WARNING", "Player", "Low health")),
	]))
	EngineDebugger.send_message(RECORDS_MESSAGE, _message(4, [
		_sourced(_record(4, "ERROR", "Engine", "Index out of range",
				{"script_backtrace": "[0] _send (res://stand_in/game.gd:30)"})),
		_sourced(_record(5, "FATAL", "Player", "Fell out of the world")),
	]))


## The data of a records message holding `lines` whole.
static func _message(first: int, lines: Array[String]) -> Array:
	return [first, ("\n".join(PackedStringArray(lines)) + "\n").to_utf8_buffer(), 0]


## `line` as the game sends it from a script: with its "source" member.
static func _sourced(line: String) -> String:
	return line.trim_suffix("}") + ',"source":%s}' % JSON.stringify(
			{"file": SCRIPT_PATH, "line": SOURCE_LINE, "function": SOURCE_FUNCTION}, "", false)
