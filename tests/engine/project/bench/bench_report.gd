# The table of the engine benchmark, from the results of log_bench.gd runs in
# a folder, named <build>-<on|off>-<pass>.json (the engine's file logging on
# or off; the build "bare" is the project without the addon). Each figure is
# worked out within one run, or between the runs of one pass, then the median
# over the passes is taken. The Markdown table goes to standard error.
#   godot --headless --path <project> --script res://bench/bench_report.gd -- FOLDER
extends SceneTree

const BenchLine := preload("res://bench/bench_line.gd")
const LogBench := preload("res://bench/log_bench.gd")

# The builds with the addon, in the order of their columns.
const BUILDS: PackedStringArray = ["before", "now"]
const LOGGING: PackedStringArray = ["on", "off"]

# Each row: its text, how one pass gives its figure from `run` (one run of the
# build) and `bare` (the run without the addon, same pass and file logging),
# and the cases it needs beyond those every run has: a row whose cases a run
# lacks (the yardstick is laid out only where it is there) is left out.
var _rows: Array[Array] = [
	["bare `print(line)` of a line as long as Log's, without the addon: µs",
			func(_run: Dictionary, bare: Dictionary) -> float: return bare.print, []],
	["what the addon adds to that `print(line)`: µs",
			func(run: Dictionary, bare: Dictionary) -> float: return run.print - bare.print, []],
	["what it adds to a `print()` of %d characters: µs" % LogBench.LONG_LINE_LENGTH,
			func(run: Dictionary, bare: Dictionary) -> float:
				return run.print_long - bare.print_long, []],
	["`RefCounted.new()`: µs",
			func(run: Dictionary, _bare: Dictionary) -> float: return run.refcounted_new, []],
	["`Log.info(\"Bench\", \"message\")`: µs",
			func(run: Dictionary, _bare: Dictionary) -> float: return run.log, []],
	["`Log.info` beyond the `print()` of its line: × `RefCounted.new()`",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.log - run.print) / run.refcounted_new, []],
	["the yardstick's entry (a minimal extension: a new object, two clock reads, the print, "
			+ "a 4 KiB write per 32 entries, the texts read), beyond the print: "
			+ "× `RefCounted.new()`",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.yardstick - run.print) / run.refcounted_new, ["yardstick"]],
	["`Log.info` beyond its print: × the yardstick's entry beyond the same print",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.log - run.print) / (run.yardstick - run.print), ["yardstick"]],
	[("the engine's own part of an entry done by a script (a new object, two clock reads, the "
			+ "print, one %d-record write per %d entries), beyond the print: × `RefCounted.new()`")
			% [LogBench.FLOOR_BATCH, LogBench.FLOOR_BATCH],
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.engine_floor - run.print) / run.refcounted_new, []],
	["with `.attach(\"hp\", 100).attach(\"id\", i)`: µs",
			func(run: Dictionary, _bare: Dictionary) -> float: return run.log_pairs, []],
	["the same beyond the `print()` of that longer line: × `RefCounted.new()`",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.log_pairs - run.print_pairs) / run.refcounted_new, []],
	["the same: × the yardstick's entry beyond its print",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return ((run.log_pairs - run.print_pairs)
						/ (run.yardstick - run.print)), ["yardstick"]],
	["with eight pairs, beyond the `print()` of that line: × `RefCounted.new()`",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return (run.log_eight_pairs - run.print_eight_pairs) / run.refcounted_new, []],
	["`Log.info` below the suppression level: × `RefCounted.new()`",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return run.log_suppressed / run.refcounted_new, []],
	["the same kept in a context ring of %d (`set_context_size`): × `RefCounted.new()`"
			% BenchLine.CONTEXT_SIZE,
			func(run: Dictionary, _bare: Dictionary) -> float:
				return run.log_suppressed_context / run.refcounted_new, ["log_suppressed_context"]],
	["a GDScript logger doing the same job as `Log.info`: µs",
			func(run: Dictionary, _bare: Dictionary) -> float: return run.script_logger, []],
	["`Log.info`: × that GDScript logger",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return run.log / run.script_logger, []],
	["eight script threads logging at once: × the entries per second of one",
			func(run: Dictionary, _bare: Dictionary) -> float:
				return run.one_thread / run.eight_threads, []],
]


func _init() -> void:
	var args := OS.get_cmdline_user_args()
	if args.size() != 1:
		printerr("usage: -- FOLDER")
		quit(1)
		return
	var folder := args[0]
	# runs[build][logging][pass] = the run's medians
	var runs := {}
	var engine := ""
	var rounds := 0
	var entries := 0
	for name in DirAccess.get_files_at(folder):
		var parts := name.get_basename().split("-")
		if name.get_extension() != "json" or parts.size() != 3:
			continue
		var text := FileAccess.get_file_as_string(folder.path_join(name))
		var result: Dictionary = JSON.parse_string(text)
		engine = result.engine
		rounds = result.rounds
		entries = result.entries
		runs.get_or_add(parts[0], {}).get_or_add(parts[1], {})[int(parts[2])] = result.us

	var columns: Array[Array] = [] # [build, logging]
	var header := "| what |"
	for logging in LOGGING:
		for build in BUILDS:
			if runs.has(build) and runs[build].has(logging) and runs.get("bare", {}).has(logging):
				columns.append([build, logging])
				header += " %s, file logging %s |" % [build, logging]
	if columns.is_empty():
		printerr("no results in %s" % folder)
		quit(1)
		return
	var passes: int = runs[columns[0][0]][columns[0][1]].size()
	var table := PackedStringArray([
		("Godot %s; per run %d rounds of %d entries, the cases taking turns, each case's round "
				+ "at the fastest tenth; median of %d passes") % [engine, rounds, entries, passes],
		"",
		header,
		"|---|" + "---|".repeat(columns.size()),
	])
	for row in _rows:
		var line := "| %s |" % row[0]
		var shown := false
		for column in columns:
			var figures := []
			var build_runs: Dictionary = runs[column[0]][column[1]]
			var bare_runs: Dictionary = runs.bare[column[1]]
			for number: int in build_runs:
				if bare_runs.has(number) and (build_runs[number] as Dictionary).has_all(row[2]):
					figures.append((row[1] as Callable).call(build_runs[number], bare_runs[number]))
			shown = shown or not figures.is_empty()
			line += " %.2f |" % LogBench.median(figures) if not figures.is_empty() else " – |"
		if shown:
			table.append(line)
	printerr("\n".join(table))
	quit(0)
