# One run of the engine benchmark: what each case costs per entry, the cases
# taking turns within every round, each case's round at the fastest tenth
# (KEPT_QUANTILE). The engine's own work is measured beside it in the same run:
# a bare print() of a line as long as Log's, RefCounted.new(). A project without the addon runs the
# engine's cases alone, which tells what the addon adds to every print() of the game.
# Where the driver lays out the yardstick extension beside the addon (the class
# "Floor"), its entry is a case too: the engine calls an entry can't avoid,
# made by a minimal extension.
# The driver (tests/engine/run_bench.cmake) runs this several times per build
# and with the engine's file logging on and off, then bench_report.gd makes
# the table. Run it alone from a laid-out copy of this project:
#   godot --headless --path <project> --script res://bench/log_bench.gd --
#       [--result FILE] [--only CASE --entries N] [--rounds R --round-entries E]
# Printed lines go to standard output; the figures go to standard error and,
# as JSON, to FILE. --only runs one case N times (for a profiler); --rounds
# and --round-entries make a shorter run (a smoke test of the scripts).
extends SceneTree

const BenchLine := preload("res://bench/bench_line.gd")

const ENTRIES := 5000
const ROUNDS := 41
# Each case's figure: its round at this fraction of the way from the fastest.
# Other work on the machine only ever slows a round down, and a difference of
# two medians of such rounds swings widely; the fastest tenth holds still.
const KEPT_QUANTILE := 0.1
# A line as long as a typical entry with a few pairs and a longer message.
const LONG_LINE_LENGTH := 272
# The engine's own part of an entry, done by a script: the log file written
# with a buffer of this many records, each a line of this many bytes.
const FLOOR_BATCH := 32
const FLOOR_RECORD_LENGTH := 96
const FLOOR_PATH := "user://bench/engine_floor.jsonl"

var _lines := {}
var _rounds := ROUNDS
var _entries := ENTRIES


func _init() -> void:
	var args := OS.get_cmdline_user_args()
	if not _argument(args, "--rounds").is_empty():
		_rounds = int(_argument(args, "--rounds"))
	if not _argument(args, "--round-entries").is_empty():
		_entries = int(_argument(args, "--round-entries"))
	_lines = {
		"print": BenchLine.line(false),
		"print_pairs": BenchLine.line(true),
		"print_eight_pairs": BenchLine.line_with(BenchLine.EIGHT_PAIRS_TEXT),
		"print_long": "x".repeat(LONG_LINE_LENGTH),
	}
	var cases: Array[Array] = [
		["print", _print.bind(_lines.print)],
		["print_pairs", _print.bind(_lines.print_pairs)],
		["print_eight_pairs", _print.bind(_lines.print_eight_pairs)],
		["print_long", _print.bind(_lines.print_long)],
		["refcounted_new", _refcounted_new],
		["engine_floor", _engine_floor.bind(_lines.print)],
	]
	# The cases that need "Log" live in a script of their own: a project
	# without the addon couldn't compile them.
	var log_cases: RefCounted = null
	if ClassDB.class_exists("Log"):
		log_cases = load("res://bench/log_cases.gd").new(_entries)
		cases.append_array(log_cases.cases())
	# The yardstick, where the driver laid it out beside the addon.
	var floor_cases: RefCounted = null
	if ClassDB.class_exists("Floor"):
		floor_cases = load("res://bench/floor_cases.gd").new(_entries, _lines.print)
		cases.append_array(floor_cases.cases())

	var only := _argument(args, "--only")
	if not only.is_empty():
		quit(_profile(cases, only, int(_argument(args, "--entries"))))
		return

	var times := {}
	for entry: Array in cases:
		times[entry[0]] = []
	for round in _rounds:
		# Each round starts with another case, so none always runs first.
		for k in cases.size():
			var entry: Array = cases[(k + round) % cases.size()]
			var start := Time.get_ticks_usec()
			(entry[1] as Callable).call()
			times[entry[0]].append(float(Time.get_ticks_usec() - start) / _entries)

	var result := {
		"engine": Engine.get_version_info().string,
		"rounds": _rounds,
		"entries": _entries,
		"us": {},
		"lost": 0,
	}
	for key: String in times:
		result.us[key] = quantile(times[key], KEPT_QUANTILE)
	if log_cases != null:
		result.lost = log_cases.lost_records()
	var report := PackedStringArray(["| case | µs per entry |", "|---|---|"])
	for key: String in result.us:
		report.append("| %s | %.3f |" % [key, result.us[key]])
	if log_cases != null:
		report.append("records lost: %d" % result.lost)
	printerr("\n".join(report))
	var result_path := _argument(args, "--result")
	if not result_path.is_empty():
		var file := FileAccess.open(result_path, FileAccess.WRITE)
		file.store_string(JSON.stringify(result, "\t") + "\n")
	quit(0 if result.lost == 0 else 1)


static func median(values: Array) -> float:
	return quantile(values, 0.5)


static func quantile(values: Array, fraction: float) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	return sorted[mini(int(sorted.size() * fraction), sorted.size() - 1)]


# The value after `name` in the user arguments, or "".
func _argument(args: PackedStringArray, name: String) -> String:
	var at := args.find(name)
	return args[at + 1] if at >= 0 and at + 1 < args.size() else ""


# One case alone, `entries` times over: for a profiler, which sees nothing else.
func _profile(cases: Array[Array], only: String, entries: int) -> int:
	for entry: Array in cases:
		if entry[0] == only:
			for i in maxi(entries / _entries, 1):
				(entry[1] as Callable).call()
			return 0
	printerr("no case named '%s'" % only)
	return 1


func _print(line: String) -> void:
	for i in _entries:
		print(line)


# What an entry must have the engine do whatever the library does itself: a
# new object for the script, the ticks and the system time, the print of its
# line, and its share of a batch written and flushed to a file.
func _engine_floor(line: String) -> void:
	DirAccess.make_dir_recursive_absolute(FLOOR_PATH.get_base_dir())
	var file := FileAccess.open(FLOOR_PATH, FileAccess.WRITE)
	var batch := ("x".repeat(FLOOR_RECORD_LENGTH - 1) + "\n").repeat(FLOOR_BATCH).to_utf8_buffer()
	for i in _entries:
		RefCounted.new()
		Time.get_ticks_msec()
		Time.get_unix_time_from_system()
		print(line)
		if i % FLOOR_BATCH == FLOOR_BATCH - 1:
			file.store_buffer(batch)
			file.flush()


func _refcounted_new() -> void:
	for i in _entries:
		RefCounted.new()
