# What an entry costs in a real engine, each figure against the engine's own
# work that it can't be cheaper than, measured in the same run: Log.info against
# a bare print() of a line of the same length, with two attached pairs, a
# suppressed entry against RefCounted.new(), a GDScript logger doing the same
# job, and eight script threads logging at once against one. The cases take
# turns within every round; the median of the rounds is reported.
# Run it with the project's driver (see the README), or from a laid-out copy:
#   godot --headless --path <project> --script res://bench/log_bench.gd > /dev/null
# The lines go to standard output; the figures go to standard error.
extends SceneTree

const ENTRIES := 20000
const ROUNDS := 7
const THREADS := 8
const TAG := "Bench"
const MESSAGE := "message"
const LOG_PATH := "user://bench/log_bench.jsonl"
const SCRIPT_LOG_PATH := "user://bench/script_logger.jsonl"

var logged := 0 # entries that pass suppression, to count in the file at the end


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
		var record := {"timestamp": timestamp, "tag": tag, "level": "INFO", "message": message, "ticks_msec": ticks}
		buffer.append(JSON.stringify(record, "", false))
		if buffer.size() >= 32:
			flush()

	func flush() -> void:
		if not buffer.is_empty():
			file.store_string("\n".join(buffer) + "\n")
			buffer.clear()


func _init() -> void:
	DirAccess.make_dir_recursive_absolute("user://bench")
	DirAccess.remove_absolute(ProjectSettings.globalize_path(LOG_PATH))
	Log.set_log_path(LOG_PATH)
	var script_logger := ScriptLogger.new(SCRIPT_LOG_PATH)

	var cases: Array[Array] = [
		["print", func() -> void: _print_lines(false)],
		["log", func() -> void: _log(false)],
		["print_pairs", func() -> void: _print_lines(true)],
		["log_pairs", func() -> void: _log(true)],
		["script_logger", func() -> void: _script_log(script_logger)],
		["refcounted_new", _refcounted_new],
		["log_suppressed", _log_suppressed],
		["one_thread", func() -> void: _threads(1)],
		["eight_threads", func() -> void: _threads(THREADS)],
	]
	var times := {}
	for entry: Array in cases:
		times[entry[0]] = []
	for round in ROUNDS:
		# Each round starts with another case, so none always runs first.
		for k in cases.size():
			var entry: Array = cases[(k + round) % cases.size()]
			var start := Time.get_ticks_usec()
			(entry[1] as Callable).call()
			times[entry[0]].append(float(Time.get_ticks_usec() - start) / ENTRIES)
	script_logger.flush()
	Log.drain()

	var us := {}
	for key: String in times:
		us[key] = median(times[key])
	var report := PackedStringArray([
		"sorvic_logger engine benchmark: Godot %s, median of %d rounds of %d entries" % [
				Engine.get_version_info().string, ROUNDS, ENTRIES],
		"| what | µs per entry | ratio |",
		"|---|---|---|",
		row("bare `print(line)` of a line as long as Log's", us.print, "1"),
		row("`Log.info(\"Bench\", \"message\")`", us.log, "%.2f× print" % (us.log / us.print)),
		row("bare `print(line)` as long as the line with two pairs", us.print_pairs, "1"),
		row("the same with `.attach(\"hp\", 100).attach(\"id\", i)`", us.log_pairs,
				"%.2f× print" % (us.log_pairs / us.print_pairs)),
		row("a GDScript logger doing the same job as `Log.info`", us.script_logger,
				"%.2f× `Log.info`" % (us.script_logger / us.log)),
		row("`RefCounted.new()`", us.refcounted_new, "1"),
		row("`Log.info` below the suppression level", us.log_suppressed,
				"%.2f× `RefCounted.new()`" % (us.log_suppressed / us.refcounted_new)),
		row("one script thread logging", us.one_thread, "1"),
		row("eight script threads logging at once", us.eight_threads,
				"%.2f× the entries per second of one" % (us.one_thread / us.eight_threads)),
	])
	var lines := FileAccess.get_file_as_string(LOG_PATH).count("\n")
	report.append("records in the log file: %d of %d%s" % [lines, logged, "" if lines == logged else " (LOST)"])
	printerr("\n".join(report))
	quit(0 if lines == logged else 1)


func row(what: String, us_per_entry: float, ratio: String) -> String:
	return "| %s | %.2f | %s |" % [what, us_per_entry, ratio]


func median(values: Array) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	return sorted[sorted.size() / 2]


# A line of the length Log prints for the same entry (default template and tag width).
func _line(pairs: bool) -> String:
	var line := "%s\t%d\tINFO\t%s\t%s" % [Time.get_datetime_string_from_system(true) + "Z", Time.get_ticks_msec(),
			("[" + TAG + "]").lpad(34), MESSAGE]
	return line + "\thp=100, id=10000" if pairs else line


func _print_lines(pairs: bool) -> void:
	var line := _line(pairs)
	for i in ENTRIES:
		print(line)


func _log(pairs: bool) -> void:
	if pairs:
		for i in ENTRIES:
			Log.info(TAG, MESSAGE).attach("hp", 100).attach("id", i)
	else:
		for i in ENTRIES:
			Log.info(TAG, MESSAGE)
	logged += ENTRIES


func _script_log(script_logger: ScriptLogger) -> void:
	for i in ENTRIES:
		script_logger.info(TAG, MESSAGE)


func _refcounted_new() -> void:
	for i in ENTRIES:
		RefCounted.new()


func _log_suppressed() -> void:
	Log.suppression = Log.WARNING
	for i in ENTRIES:
		Log.info(TAG, MESSAGE)
	Log.suppression = Log.VERBOSE


# ENTRIES entries in all, shared out among `count` script threads started together.
func _threads(count: int) -> void:
	var threads: Array[Thread] = []
	for t in count:
		var thread := Thread.new()
		thread.start(_log_share.bind(ENTRIES / count))
		threads.append(thread)
	for thread in threads:
		thread.wait_to_finish()
	logged += ENTRIES / count * count


func _log_share(entries: int) -> void:
	for i in entries:
		Log.info(TAG, MESSAGE)
