## One of COUNT instances of the game started at one instant after one that
## crashed (--claim-race K), round after round: instance 1 leaves a claim as a
## crashed instance does (its pid file names a process that is gone), then
## says go; every instance then sets the log path of the round at once, notes
## the file it writes and logs one record into it. The rounds are kept apart:
## each waits for every instance's note of the one before.
extends RefCounted

const COUNT := 4
const ROUNDS := 200
const FOLDER := "user://claim_race"
const WAIT_MSEC := 60000
## No process has it: Linux's process ids stay far below, and on Windows a
## claim whose pid file nobody holds open is a crashed one's.
const GONE_PID := 2147483646


static func round_folder(r: int) -> String:
	return FOLDER.path_join("round_%d" % r)


static func note_path(r: int, k: int) -> String:
	return round_folder(r).path_join("writer_%d.txt" % k)


static func run(k: int) -> bool:
	Log.set_text_format("{message}")
	Log.set_buffer_size(1)
	var deadline := Time.get_ticks_msec() + WAIT_MSEC
	for r in ROUNDS:
		var folder := round_folder(r)
		if k == 1:
			var claim := folder.path_join("game.jsonl.claim")
			DirAccess.make_dir_recursive_absolute(claim)
			_write(claim.path_join("pid"), str(GONE_PID))
			_write(folder.path_join("go"), "")
		elif not _wait_for(func() -> bool:
			return FileAccess.file_exists(folder.path_join("go")), deadline):
			printerr("instance %d: round %d never started" % [k, r])
			return false
		Log.set_log_path(folder.path_join("game.jsonl"))
		var writes := Log.get_log_file_path()
		Log.info("Race", "%d" % k)
		_write(note_path(r, k), writes)
		var all_noted := func() -> bool:
			return range(1,
					COUNT
					+ 1).all(func(i: int) -> bool: return FileAccess.file_exists(note_path(r, i)))
		if not _wait_for(all_noted, deadline):
			printerr("instance %d: the others never finished round %d" % [k, r])
			return false
	# The last round's claim goes at exit.
	return true


## Closed at once: another instance reads it next.
static func _write(path: String, text: String) -> void:
	var file := FileAccess.open(path, FileAccess.WRITE)
	file.store_string(text)
	file.close()


static func _wait_for(done: Callable, deadline: int) -> bool:
	while not done.call():
		if Time.get_ticks_msec() > deadline:
			return false
		OS.delay_usec(100)
	return true
