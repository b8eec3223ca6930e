# Entries per second: print-based logging done by hand (a console line, and a
# JSON line per entry written with FileAccess) against Log, and against a plain
# print. Run from a laid-out copy of this project (see the README):
#   godot --headless --path <project> --script res://bench/print_vs_log.gd > /dev/null
# The figures go to standard error.
extends SceneTree

const N := 20000


func _init() -> void:
	Log.set_log_path("user://bench_log.jsonl")
	var own := FileAccess.open("user://bench_own.jsonl", FileAccess.WRITE)

	var start := Time.get_ticks_usec()
	for i in N:
		var timestamp := Time.get_datetime_string_from_system(true) + "Z"
		var ticks := Time.get_ticks_msec()
		print("%s\t%d\tINFO\t[%s]\tStep\ti=%d" % [timestamp, ticks, "Bench".lpad(32), i])
		own.store_line(JSON.stringify({"timestamp": timestamp, "tag": "Bench", "level": "INFO", "message": "Step",
				"ticks_msec": ticks, "attached": {"i": str(i)}}))
	own.flush()
	var by_hand := Time.get_ticks_usec() - start

	start = Time.get_ticks_usec()
	for i in N:
		print("%s\t%d\tINFO\t[%s]\tStep\ti=%d" % [Time.get_datetime_string_from_system(true) + "Z", Time.get_ticks_msec(),
				"Bench".lpad(32), i])
	var print_only := Time.get_ticks_usec() - start

	start = Time.get_ticks_usec()
	for i in N:
		Log.info("Bench", "Step").attach("i", i)
	Log.drain()
	var logged := Time.get_ticks_usec() - start

	printerr("print + JSON by hand: %.0f/s, print only: %.0f/s, Log: %.0f/s" % [rate(by_hand), rate(print_only), rate(logged)])
	printerr("Log takes %.2f of the time by hand, %.2f of print only" % [float(logged) / by_hand, float(logged) / print_only])
	quit()


func rate(usec: int) -> float:
	return N * 1e6 / usec
