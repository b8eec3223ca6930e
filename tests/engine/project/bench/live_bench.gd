# What an entry costs while the editor's debugger is attached, against the
# same entry in the same engine without one: run by live_bench_host.gd, once
# under --remote-debug (every record goes to the stand-in debugger and is
# written at once) and once without. Under the debugger it also measures the
# engine's own Engine.capture_script_backtraces(), which finding the caller
# costs at least. The cases take turns within every round; the median is
# reported. The figures go to FIGURES_PATH, one "key=value" line each.
extends SceneTree

const ENTRIES := 20000
const ROUNDS := 7
# Entries per frame in the case of a quiet game: each goes out at once, alone.
const PER_FRAME := 8
const TAG := "Bench"
const MESSAGE := "message"
const LOG_PATH := "user://bench/live_bench.jsonl"
const FIGURES_PATH := "user://bench/live_bench_figures.txt"

var logged := 0


func _initialize() -> void:
	DirAccess.make_dir_recursive_absolute("user://bench")
	DirAccess.remove_absolute(ProjectSettings.globalize_path(LOG_PATH))
	Log.set_log_path(LOG_PATH)
	var live := EngineDebugger.is_active()
	var cases: Array[Array] = [["log", _log], ["print", _print]]
	if live:
		cases.append(["log_no_file", _log_no_file])
		cases.append(["capture_backtraces", _capture_backtraces])
	else:
		cases.append(["log_buffer_1", _log_buffer_1])
	var times := {}
	for entry: Array in cases:
		times[entry[0]] = []
	times["log_per_frame"] = []
	for round in ROUNDS:
		for k in cases.size():
			var entry: Array = cases[(k + round) % cases.size()]
			var start := Time.get_ticks_usec()
			(entry[1] as Callable).call()
			times[entry[0]].append(float(Time.get_ticks_usec() - start) / ENTRIES)
		# A few entries per frame, the rest of the frame the engine's.
		var spent := 0
		for frame in ENTRIES / PER_FRAME / 10:
			var start := Time.get_ticks_usec()
			for i in PER_FRAME:
				Log.info(TAG, MESSAGE)
			spent += Time.get_ticks_usec() - start
			await process_frame
		logged += ENTRIES / 10
		times["log_per_frame"].append(float(spent) / (ENTRIES / 10))
	Log.drain()
	var lines := FileAccess.get_file_as_string(LOG_PATH).count("\n")
	var report := PackedStringArray(["live=%s" % live])
	for key: String in times:
		report.append("%s=%.3f" % [key, median(times[key])])
	report.append("records=%d" % lines)
	report.append("logged=%d" % logged)
	FileAccess.open(FIGURES_PATH, FileAccess.WRITE).store_string("\n".join(report) + "\n")
	quit(0 if lines == logged else 1)


func median(values: Array) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	return sorted[sorted.size() / 2]


func _log() -> void:
	for i in ENTRIES:
		Log.info(TAG, MESSAGE)
	logged += ENTRIES


func _log_no_file() -> void:
	Log.set_enable_jsonl(false)
	for i in ENTRIES:
		Log.info(TAG, MESSAGE)
	Log.set_enable_jsonl(true)


func _log_buffer_1() -> void:
	Log.set_buffer_size(1)
	for i in ENTRIES:
		Log.info(TAG, MESSAGE)
	Log.set_buffer_size(32)
	logged += ENTRIES


func _print() -> void:
	var line := "%s\t%d\tINFO\t%s\t%s" % [Time.get_datetime_string_from_system(true) + "Z",
			Time.get_ticks_msec(),
			("[" + TAG + "]").lpad(34), MESSAGE]
	for i in ENTRIES:
		print(line)


func _capture_backtraces() -> void:
	for i in ENTRIES:
		Engine.capture_script_backtraces()
