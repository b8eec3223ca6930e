## Runs every test_* method of the scripts res://tests/test_*.gd and prints one
## closing line "N passed, N failed"; exits non-zero on any failure.
## With the user argument --after-quit (after "--") it runs res://after_quit/
## instead: checks of what the previous run left in the log file at quit.
## With --full-disk FOLDER it runs res://full_disk/ on a small disk at FOLDER.
## --crash runs the before_crash steps of res://crash/ and ends with OS.crash();
## --after-crash then runs the tests there. --free-log runs res://free_log/,
## whose test frees the "Log" singleton. --crash-threads and
## --after-crash-threads do the same as --crash and --after-crash with
## res://crash_threads/, whose threads still log as the process crashes.
## --crash-file NAME runs the before_crash step of res://crash_file/test_NAME.gd
## (the file changes under the logger, then the crash); --after-crash-file then
## runs the tests there. --claim-race K is one of the instances that race for
## stale claims (res://claim_race/race.gd); --claim-race-check runs the tests
## there. --instance K is one of several
## instances run at once (res://instances/instance.gd); --instances-check then
## runs the tests there. --default-log runs res://default_log/ in a user
## folder that has no logs folder. --live-game is the game that
## tests/test_live_debugger.gd runs under its stand-in debugger.
extends Node

const Capture := preload("res://lib/capture.gd")
const Instance := preload("res://instances/instance.gd")
const ClaimRace := preload("res://claim_race/race.gd")
const BANNER := "sorvic_logger engine suite"

var _capture := Capture.new()
var _defaults := {}
var _passed := 0
var _failed := 0


func _ready() -> void:
	print(BANNER)
	OS.add_logger(_capture)
	var args := OS.get_cmdline_user_args()
	if args.has("--after-quit"):
		_run_tests("res://after_quit", false)
	elif args.has("--full-disk"):
		_defaults = _settings()
		_run_tests("res://full_disk", true)
	elif args.has("--crash"):
		for group in _groups("res://crash"):
			_run_one(group, "before_crash", false)
		print("%d passed, %d failed" % [_passed, _failed])
		OS.crash("sorvic_logger engine suite: the crash run ends here")
	elif args.has("--after-crash"):
		_run_tests("res://crash", false)
	elif args.has("--crash-threads"):
		for group in _groups("res://crash_threads"):
			_run_one(group, "before_crash", false)
		print("%d passed, %d failed" % [_passed, _failed])
		OS.crash("sorvic_logger engine suite: the crash run with threads ends here")
	elif args.has("--after-crash-threads"):
		_run_tests("res://crash_threads", false)
	elif args.has("--crash-file"):
		var script := "test_%s.gd" % args[args.find("--crash-file") + 1]
		for group in _groups("res://crash_file"):
			if group.get_script().resource_path.get_file() == script:
				_run_one(group, "before_crash", false)
		print("%d passed, %d failed" % [_passed, _failed])
		OS.crash("sorvic_logger engine suite: the crash run after a file change ends here")
	elif args.has("--after-crash-file"):
		_run_tests("res://crash_file", false)
	elif args.has("--claim-race"):
		if ClaimRace.run(int(args[args.find("--claim-race") + 1])):
			_passed += 1
		else:
			_failed += 1
	elif args.has("--claim-race-check"):
		_run_tests("res://claim_race", false)
	elif args.has("--free-log"):
		_run_tests("res://free_log", false)
	elif args.has("--instance"):
		if Instance.run(int(args[args.find("--instance") + 1])):
			_passed += 1
		else:
			_failed += 1
	elif args.has("--instances-check"):
		_run_tests("res://instances", false)
	elif args.has("--default-log"):
		_run_tests("res://default_log", false)
	elif args.has("--live-game"):
		# The game of tests/test_live_debugger.gd: it waits to be killed.
		OS.remove_logger(_capture)
		await preload("res://live/live_game.gd").new().run(get_tree())
		return
	else:
		# Leftovers of an earlier run would be read as this run's records.
		DirAccess.make_dir_recursive_absolute("user://logs")
		for file in DirAccess.get_files_at("user://"):
			DirAccess.remove_absolute("user://" + file)
		for file in DirAccess.get_files_at("user://logs"):
			DirAccess.remove_absolute("user://logs/" + file)
		_defaults = _settings()
		_run_tests("res://tests", true)
		# Last, so that what they log is still buffered when the game quits.
		for group in _groups("res://after_quit"):
			if group.has_method("before_quit"):
				_run_one(group, "before_quit", false)
	OS.remove_logger(_capture)
	print("%d passed, %d failed" % [_passed, _failed])
	get_tree().quit(1 if _failed > 0 else 0)


func _run_tests(dir: String, restore: bool) -> void:
	for group in _groups(dir):
		var names: PackedStringArray = []
		for method in group.get_method_list():
			if method.name.begins_with("test_"):
				names.append(method.name)
		names.sort()
		for name in names:
			_run_one(group, name, restore)


func _run_one(group: RefCounted, name: String, restore: bool) -> void:
	group.failures.clear()
	_capture.clear()
	group.call(name)
	var problems: PackedStringArray = group.failures.duplicate()
	# A script error aborts the test function midway; it must not pass silently.
	for e in _capture.errors():
		if e.type == Logger.ERROR_TYPE_SCRIPT:
			problems.append("script error: %s at %s" % [e.text, e.where])
	if restore:
		_restore()
	var title := "%s::%s" % [group.get_script().resource_path.get_file().get_basename(), name]
	if problems.is_empty():
		_passed += 1
		print("PASS ", title)
	else:
		_failed += 1
		print("FAIL ", title)
		for p in problems:
			print("    ", p)


## One instance per test script; a script that doesn't load counts as a failure.
func _groups(dir: String) -> Array[RefCounted]:
	var groups: Array[RefCounted] = []
	var files := Array(DirAccess.get_files_at(dir))
	files.sort()
	for file: String in files:
		if not (file.begins_with("test_") and file.ends_with(".gd")):
			continue
		var script: Script = load(dir.path_join(file))
		if script == null or not script.can_instantiate():
			_failed += 1
			print("FAIL %s: does not load" % file)
			continue
		var group: RefCounted = script.new()
		group.capture = _capture
		groups.append(group)
	return groups


func _settings() -> Dictionary:
	return {
		"path": Log.get_log_path(),
		"format": Log.get_text_format(),
		"buffer_size": Log.get_buffer_size(),
		"tag_width": Log.get_tag_width(),
		"suppression": Log.suppression,
		"context_size": Log.get_context_size(),
	}


## Back to the start-up settings; what a test left buffered goes to its own file.
func _restore() -> void:
	Log.drain()
	var now := _settings()
	if now.path != _defaults.path:
		Log.set_log_path(_defaults.path)
	if now.format != _defaults.format:
		Log.set_text_format(_defaults.format)
	if now.buffer_size != _defaults.buffer_size:
		Log.set_buffer_size(_defaults.buffer_size)
	if now.tag_width != _defaults.tag_width:
		Log.set_tag_width(_defaults.tag_width)
	if now.suppression != _defaults.suppression:
		Log.suppression = _defaults.suppression
	if now.context_size != _defaults.context_size:
		Log.set_context_size(_defaults.context_size)
	# No getter exists for it; file output is on by default.
	Log.set_enable_jsonl(true)
	if Log.get_capture_engine_errors():
		Log.set_capture_engine_errors(false)
