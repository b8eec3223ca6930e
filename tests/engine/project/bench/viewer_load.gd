# The log viewer's model on a big file: 100 000 records (about 15 MB) read and
# parsed, then filter changes on all of them. Run from a laid-out copy of this
# project (see the README):
#   godot --headless --path <project> --script res://bench/viewer_load.gd
# The figures go to standard error.
extends SceneTree

const LogSource := preload("res://addons/sorvic_logger/viewer/log_source.gd")
const LogFilter := preload("res://addons/sorvic_logger/viewer/log_filter.gd")

const RECORDS := 100000
const PATH := "user://viewer_bench.jsonl"
const TAGS: PackedStringArray = ["Network", "Player", "Enemy", "Inventory", "Save", "Audio",
		"Physics", "UI",
		"Quest", "Dialogue", "Boot", "Shop"]
const LEVELS: PackedStringArray = ["VERBOSE", "INFO", "INFO", "INFO", "WARNING", "ERROR"]


func _init() -> void:
	var bytes := _write_file()
	var source := LogSource.new()
	source.open(PATH)
	var start := Time.get_ticks_usec()
	source.read_all()
	var load_usec := Time.get_ticks_usec() - start
	printerr("load: %d records (%d bad lines, %.1f MB) in %.0f ms" % [source.records.size(),
			source.records.bad_lines.size(), bytes / 1e6, load_usec / 1000.0])

	var filter := LogFilter.new()
	# [min level, tag, text]
	var changes := [[0, "", ""], [2, "", ""], [0, "Player", ""], [0, "", "door"],
			[0, "", "NOTHING LIKE IT"],
			[3, "Network", "time"], [0, "", "4711"]]
	var worst := 0
	for change: Array in changes:
		start = Time.get_ticks_usec()
		filter.configure(source.records, change[0], change[1], change[2])
		var usec := Time.get_ticks_usec() - start
		worst = maxi(worst, usec)
		printerr("filter level >= %d, tag '%s', text '%s': %d shown in %.1f ms" % [change[0],
				change[1], change[2],
				filter.shown.size(), usec / 1000.0])
	printerr("slowest filter change: %.1f ms" % (worst / 1000.0))
	DirAccess.remove_absolute(PATH)
	quit()


func _write_file() -> int:
	var file := FileAccess.open(PATH, FileAccess.WRITE)
	var lines := PackedStringArray()
	for i in RECORDS:
		var record := {
			"timestamp": "2025-03-14T09:%02d:%02dZ" % [(i / 60) % 60, i % 60],
			"tag": TAGS[i % TAGS.size()],
			"level": LEVELS[(i * 7) % LEVELS.size()],
			"message": "Opened door %d in the east wing" % i,
			"ticks_msec": 1000 + i * 17,
		}
		if i % 2 == 0:
			record["attached"] = {"door": str(i), "room": "hall_%d" % (i % 50)}
		lines.append(JSON.stringify(record))
		if lines.size() == 1000:
			file.store_string("\n".join(lines) + "\n")
			lines.clear()
	file.store_string("\n".join(lines) + ("\n" if not lines.is_empty() else ""))
	var length := file.get_length()
	file.close()
	return length
