## One game instance of the claims check (after "--": first, second or
## after_crash), each started from an empty user:// (the driver clears it).
## first logs and holds its file until second has logged beside it; second
## does so with save-and-swap on, as the editor runs; after_crash finds no
## claim left, then one a crashed game left, and takes it over.
## Prints "N passed, N failed".
##   godot --headless --path <project> -s res://claims.gd -- first
extends SceneTree

const FOLDER := "user://logs"
const FIRST_DONE := "user://first.flag"
const SECOND_DONE := "user://second.flag"
## Wine starts slowly: the other process may need this long.
const WAIT_MSEC := 90000

var _passed := 0
var _failed := 0


func _initialize() -> void:
	var role: String = OS.get_cmdline_user_args()[0]
	print("sorvic_logger windows claims: %s on %s" % [role, OS.get_name()])
	match role:
		"first":
			_first()
		"second":
			_second()
		"after_crash":
			_after_crash()
	print("%d passed, %d failed" % [_passed, _failed])
	quit(1 if _failed > 0 else 0)


func check(ok: bool, what: String) -> void:
	if ok:
		_passed += 1
		print("PASS ", what)
	else:
		_failed += 1
		print("FAIL ", what)


func _first() -> void:
	Log.error("Claims", "first")
	check(Log.get_log_file_path() == FOLDER + "/game.jsonl",
			"the first writes the log path: " + Log.get_log_file_path())
	FileAccess.open(FIRST_DONE, FileAccess.WRITE).store_string("1")
	check(_wait_for(SECOND_DONE), "the second logged while the first held its file")
	Log.error("Claims", "first again")
	check(_messages(FOLDER + "/game.jsonl") == ["first", "first again"],
			"the first file is the first's alone")


func _second() -> void:
	OS.set_use_file_access_save_and_swap(true)
	check(_wait_for(FIRST_DONE), "the first logged")
	Log.error("Claims", "second")
	check(Log.get_log_file_path() == FOLDER + "/game-2.jsonl",
			"the second writes beside it: " + Log.get_log_file_path())
	FileAccess.open(SECOND_DONE, FileAccess.WRITE).store_string("1")


func _after_crash() -> void:
	var claims := Array(DirAccess.get_directories_at(FOLDER))
	check(claims.is_empty(), "no claim left by the two: %s" % [claims])
	# Read once the second is gone: with save-and-swap on it held its file for exclusive use.
	check(_messages(FOLDER + "/game-2.jsonl") == ["second"],
			"the second file is the second's alone")
	# As a crashed game leaves it: its process is gone, its pid file no longer held.
	DirAccess.make_dir_absolute(FOLDER + "/game.jsonl.claim")
	var pid := FileAccess.open(FOLDER + "/game.jsonl.claim/pid", FileAccess.WRITE)
	pid.store_string("4000000")
	pid.close()
	Log.error("Claims", "after the crash")
	check(Log.get_log_file_path() == FOLDER + "/game.jsonl",
			"the crashed game's claim is taken over: " + Log.get_log_file_path())
	check(FileAccess.get_file_as_string(FOLDER
			+ "/game.jsonl.claim/pid") == str(OS.get_process_id()), "the claim names this process")


func _wait_for(flag: String) -> bool:
	var start := Time.get_ticks_msec()
	while not FileAccess.file_exists(flag):
		if Time.get_ticks_msec() - start > WAIT_MSEC:
			return false
		OS.delay_msec(50)
	return true


func _messages(path: String) -> Array:
	var out := []
	for line in FileAccess.get_file_as_string(path).strip_edges().split("\n"):
		out.append(JSON.parse_string(line).message)
	return out
