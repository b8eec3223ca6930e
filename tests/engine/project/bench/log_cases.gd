# The cases of the engine benchmark that use "Log" (see log_bench.gd): an
# entry, one with two pairs, one with eight, a suppressed one (also kept in a
# context ring of BenchLine.CONTEXT_SIZE), a GDScript logger doing the same
# job, and the same entries from one script thread and from eight at once.
# Every record that passes suppression is counted in the log file at the end.
extends RefCounted

const BenchLine := preload("res://bench/bench_line.gd")

const THREADS := 8
const LOG_PATH := "user://bench/log_bench.jsonl"
const SCRIPT_LOG_PATH := "user://bench/script_logger.jsonl"
const TAG := BenchLine.TAG
const MESSAGE := BenchLine.MESSAGE

var _entries: int
var _logged := 0 # entries that pass suppression
var _script_logger: ScriptLogger


# The same job in GDScript: the console line of the default template, and a
# JSON line per entry, buffered and written 32 at a time.
class ScriptLogger:
	var file: FileAccess
	var buffer := PackedStringArray()

	func _init(path: String) -> void:
		file = FileAccess.open(path, FileAccess.WRITE)

	func info(tag: String, message: String) -> void:
		var timestamp := Time.get_datetime_string_from_system(true) + "Z"
		var ticks := Time.get_ticks_msec()
		print("%s\t%d\tINFO\t%s\t%s" % [timestamp, ticks, ("[" + tag + "]").lpad(34), message])
		var record := {"timestamp": timestamp, "tag": tag, "level": "INFO", "message": message,
				"ticks_msec": ticks}
		buffer.append(JSON.stringify(record, "", false))
		if buffer.size() >= 32:
			flush()

	func flush() -> void:
		if not buffer.is_empty():
			file.store_string("\n".join(buffer) + "\n")
			buffer.clear()


func _init(entries: int) -> void:
	_entries = entries
	DirAccess.make_dir_recursive_absolute("user://bench")
	DirAccess.remove_absolute(ProjectSettings.globalize_path(LOG_PATH))
	Log.set_log_path(LOG_PATH)
	_script_logger = ScriptLogger.new(SCRIPT_LOG_PATH)


func cases() -> Array[Array]:
	var cases: Array[Array] = [
		["log", _log],
		["log_pairs", _log_pairs],
		["log_eight_pairs", _log_eight_pairs],
		["log_suppressed", _log_suppressed],
		["script_logger", _script_log],
		["one_thread", _threads.bind(1)],
		["eight_threads", _threads.bind(THREADS)],
	]
	# An earlier build, measured beside this one, may have no context ring.
	if Log.has_method("set_context_size"):
		cases.insert(4, ["log_suppressed_context", _log_suppressed_context])
	return cases


# Records missing from the log file, once everything is written.
func lost_records() -> int:
	_script_logger.flush()
	Log.drain()
	return _logged - FileAccess.get_file_as_string(LOG_PATH).count("\n")


func _log() -> void:
	for i in _entries:
		Log.info(TAG, MESSAGE)
	_logged += _entries


func _log_pairs() -> void:
	for i in _entries:
		Log.info(TAG, MESSAGE).attach("hp", 100).attach("id", i)
	_logged += _entries


func _log_eight_pairs() -> void:
	for i in _entries:
		Log.info(TAG, MESSAGE).attach("hp", 100).attach("id", i).attach("x", 1).attach("y",
				2).attach("z", 3) \
				.attach("state", "idle").attach("team", "blue").attach("zone", "north")
	_logged += _entries


func _log_suppressed() -> void:
	Log.suppression = Log.WARNING
	for i in _entries:
		Log.info(TAG, MESSAGE)
	Log.suppression = Log.VERBOSE


# The same below the gate with the context ring on: each entry's record is made
# and kept, none written (no error comes).
func _log_suppressed_context() -> void:
	Log.call("set_context_size", BenchLine.CONTEXT_SIZE)
	_log_suppressed()
	Log.call("set_context_size", 0)


func _script_log() -> void:
	for i in _entries:
		_script_logger.info(TAG, MESSAGE)


# The entries shared out among `count` script threads started together.
func _threads(count: int) -> void:
	var threads: Array[Thread] = []
	for t in count:
		var thread := Thread.new()
		thread.start(_log_share.bind(_entries / count))
		threads.append(thread)
	for thread in threads:
		thread.wait_to_finish()
	_logged += _entries / count * count


func _log_share(entries: int) -> void:
	for i in entries:
		Log.info(TAG, MESSAGE)
