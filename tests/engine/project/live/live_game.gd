## The game half of the live test (tests/test_live_debugger.gd): run with
## --remote-debug, it logs a few records at a slow pace, then a flood in one
## frame, then a last record, and waits to be killed.
extends RefCounted

const SCRIPT_PATH := "res://live/live_game.gd"
const PATH := "user://live_game.jsonl"
const SLOW_RECORDS := 5
const SLOW_PAUSE_SEC := 0.3
const FLOOD := 100000


func run(tree: SceneTree) -> void:
	Log.set_log_path(PATH)
	for i in SLOW_RECORDS:
		_log_one(i)
		await tree.create_timer(SLOW_PAUSE_SEC).timeout
	var start := Time.get_ticks_usec()
	for i in FLOOD:
		Log.info("Flood", "entry")
	var usec_per_entry := float(Time.get_ticks_usec() - start) / FLOOD
	Log.info("Live", "last").attach("flood_usec_per_entry", "%.3f" % usec_per_entry).attach(
			"buffer_size", Log.get_buffer_size()).attach("file", Log.get_log_file_path())
	await tree.create_timer(120.0).timeout


func _log_one(i: int) -> void:
	Log.info("Live", "slow %d" % i).attach("sent_at", "%.6f" % Time.get_unix_time_from_system())
