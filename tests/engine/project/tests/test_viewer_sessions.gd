## The viewer's live sessions without the editor: how a session names its
## game, how far behind the view is, and how a stopped session finds its file
## among the log path's and takes from it the end that never arrived.
extends "res://lib/test_group.gd"

const LogSession := preload("res://addons/sorvic_logger/viewer/log_session.gd")
const LogSessionFile := preload("res://addons/sorvic_logger/viewer/log_session_file.gd")
const LogNames := preload("res://addons/sorvic_logger/viewer/log_names.gd")

const FOLDER := "user://viewer_sessions"


static func _line(n: int, message := "step") -> String:
	return JSON.stringify({"timestamp": "2025-03-14T09:27:%02dZ" % (n % 60), "tag": "Game",
			"level": "INFO",
			"message": "%s %d" % [message, n], "ticks_msec": 1000 + n})


## The lines of records `first` to `end` as a records message carries them.
static func _entries(first: int, end: int, message := "step") -> PackedByteArray:
	var text := ""
	for n in range(first, end):
		text += _line(n, message) + "\n"
	return text.to_utf8_buffer()


static func _write(path: String, lines: PackedStringArray, unfinished := "") -> void:
	var file := FileAccess.open(path, FileAccess.WRITE)
	file.store_string("\n".join(lines) + ("\n" if not lines.is_empty() else "") + unfinished)
	file.close()


static func _lines(first: int, end: int, message := "step") -> PackedStringArray:
	var lines := PackedStringArray()
	for n in range(first, end):
		lines.append(_line(n, message))
	return lines


func _fresh_folder() -> String:
	DirAccess.make_dir_recursive_absolute(FOLDER)
	for file in DirAccess.get_files_at(FOLDER):
		DirAccess.remove_absolute(FOLDER.path_join(file))
	for folder in DirAccess.get_directories_at(FOLDER):
		for file in DirAccess.get_files_at(FOLDER.path_join(folder)):
			DirAccess.remove_absolute(FOLDER.path_join(folder).path_join(file))
		DirAccess.remove_absolute(FOLDER.path_join(folder))
	return FOLDER.path_join("game.jsonl")


func test_a_session_is_named_by_its_instance_pid_file_and_start() -> void:
	var session := LogSession.new()
	session.instance = 2
	session.start()
	check(session.started.length() == 8, "the time of day it started: " + session.started)
	check_eq(session.name_text(), "Instance 2 · %s" % session.started,
			"named before its file is known")
	session.pid = 4242
	session.file = "user://logs/game-2.jsonl"
	check_eq(session.name_text(), "Instance 2 · pid 4242 · game-2.jsonl · %s" % session.started,
			"named in full")
	# [active, at a break, previous, state]
	var states := [[true, false, false, "running"], [true, true, false, "at a break"],
			[false, false, false, "stopped"],
			[false, false, true, "previous run"]]
	for state: Array in states:
		session.active = state[0]
		session.breaked = state[1]
		session.previous = state[2]
		check_eq(session.state_text(), state[3], "state %s" % [state.slice(0, 3)])
	session.previous = false
	check_eq(session.status_text("3 of 3 records shown"),
			"Instance 2 · pid 4242 · game-2.jsonl · %s (stopped): 3 of 3 records shown"
			% session.started, "the status names the game")


func test_the_view_tells_how_far_it_is_behind() -> void:
	var session := LogSession.new()
	session.start()
	check_eq([session.pending_count(), session.pending_msec()], [0, 0], "nothing waits")
	session.take([0, _entries(0, 3), 0])
	session.take([3, _entries(3, 5), 0])
	check_eq(session.pending_count(), 5, "records waiting")
	check(not session.status_text("s").contains("behind"), "a fresh wait is not told")
	OS.delay_msec(LogSession.LAG_TOLD_MSEC + 50)
	check(session.pending_msec() >= LogSession.LAG_TOLD_MSEC,
			"the oldest waits: %d ms" % session.pending_msec())
	check(session.status_text("s").contains("the view is 5 records (0."),
			"the lag told: " + session.status_text("s"))
	session.read_pending(0)
	check(session.pending_count() > 0 and session.pending_count() < 5,
			"part read: %d wait" % session.pending_count())
	session.read_pending()
	check_eq([session.pending_count(), session.pending_msec()], [0, 0], "all read")
	check(not session.status_text("s").contains("behind"), "no lag once all is shown")


func test_a_stopped_session_takes_the_end_that_never_arrived_from_its_file() -> void:
	var path := _fresh_folder()
	var second := path.get_basename() + "-2.jsonl"
	# An earlier run in the first file, this run's 10 records in the second
	# instance's file (the first four of them also in the first, as an earlier
	# run that made the same records would have left them), and its claim.
	_write(path, _lines(0, 4) + _lines(0, 3, "earlier"))
	_write(second, _lines(0, 3, "earlier") + _lines(0, 10), '{"unfinished')
	DirAccess.make_dir_recursive_absolute(second + LogNames.CLAIM_SUFFIX)
	var claim := FileAccess.open(second + LogNames.CLAIM_SUFFIX + LogNames.PID_FILE,
			FileAccess.WRITE)
	claim.store_string("31337")
	claim.close()

	var session := LogSession.new()
	session.start()
	check(not LogSessionFile.identify(session, path, PackedStringArray()), "no record yet: no file")
	# Record 6 never arrived; 8 and 9 were still on their way at the Stop.
	session.take([0, _entries(0, 6), 0])
	session.take([7, _entries(7, 8), 0])
	session.read_pending()
	check(LogSessionFile.identify(session, path, PackedStringArray([path])),
			"found while the other file is taken")
	check_eq([session.file, session.pid], [second, 31337], "its file and the pid its claim names")
	session.stop()
	check_eq(LogSessionFile.complete(session), 2, "the end read from the file")
	check_eq(session.records.messages.slice(-3), PackedStringArray(["step 7", "step 8", "step 9"]),
			"in order")
	check_eq([session.dropped, session.next_sequence, session.from_file], [1, 10, 2],
			"the gap stays counted")
	check_eq(LogSessionFile.complete(session), 0, "a second look adds nothing")
	check(session.status_text("s").ends_with("1 record did not arrive "
			+ "(the debugger's message queue was full), 2 read from its file after the Stop"),
			"the status says so: " + session.status_text("s"))

	# The same records in the first file when it is not taken: the first file
	# that holds them is the one (as a run of the first instance would be).
	var other := LogSession.new()
	other.start()
	other.take([0, _entries(0, 2), 0])
	check(LogSessionFile.identify(other, path, PackedStringArray()), "found")
	check_eq([other.file, other.pid], [path, 0], "no claim, no pid")
	# Live records say where a script made them; the file's need not.
	var sourced := LogSession.new()
	sourced.start()
	var where := ',"source":{"file":"res://main.gd","line":3,"function":"_ready"}}'
	sourced.take([0, (_line(0).trim_suffix("}") + where + "\n").to_utf8_buffer(), 0])
	check(LogSessionFile.identify(sourced, path, PackedStringArray()),
			"found by the record without its source")
	check_eq(sourced.file, path, "in the first file")

	# A session whose records are in no file: the end can't be known.
	var remote := LogSession.new()
	remote.start()
	remote.take([0, _entries(0, 1, "remote"), 0])
	check(not LogSessionFile.identify(remote, path, PackedStringArray()),
			"on no file of this machine")
	remote.stop()
	check_eq(LogSessionFile.complete(remote), -1, "nothing to complete from")
	check(remote.status_text("s").ends_with(
			"its file is not on this machine: records of its last moments may be missing"),
			"the status says so: " + remote.status_text("s"))


func test_looking_after_sessions_names_the_running_and_completes_the_stopped() -> void:
	var path := _fresh_folder()
	var second := path.get_basename() + "-2.jsonl"
	_write(path, _lines(0, 3, "one"))
	_write(second, _lines(0, 4, "two"))
	var one := LogSession.new()
	var two := LogSession.new()
	for session: LogSession in [one, two]:
		session.start()
	one.take([0, _entries(0, 3, "one"), 0])
	two.take([0, _entries(0, 2, "two"), 0])
	var sessions: Array[LogSession] = [one, two]
	check_eq(LogSessionFile.look_after(sessions, path), sessions, "both named")
	check_eq([one.file, two.file], [path, second], "each by its own file")
	check_eq(two.records.size(), 0, "a running session is not completed")
	two.stop()
	two.completing = LogSessionFile.COMPLETING_LOOKS
	check_eq(LogSessionFile.look_after(sessions, path), [two] as Array[LogSession],
			"the stopped one completed")
	check_eq(two.records.messages, PackedStringArray(["two 0", "two 1", "two 2", "two 3"]),
			"what arrived and what the file adds")
	for look in LogSessionFile.COMPLETING_LOOKS:
		LogSessionFile.look_after(sessions, path)
	check_eq(two.completing, 0, "the looks end")


func test_a_running_session_is_looked_for_a_while_and_again_after_its_stop() -> void:
	var path := _fresh_folder()
	var remote := LogSession.new()
	remote.start()
	remote.take([0, _entries(0, 2, "remote"), 0])
	var sessions: Array[LogSession] = [remote]
	for look in LogSessionFile.RUNNING_LOOKS + 5:
		LogSessionFile.look_after(sessions, path)
	check_eq(remote.file_looks, LogSessionFile.RUNNING_LOOKS, "looks while it runs end")
	# Its file turns up after all (the game flushed at last), and it stops.
	_write(path, _lines(0, 3, "remote"))
	remote.stop()
	remote.completing = LogSessionFile.COMPLETING_LOOKS
	check_eq(LogSessionFile.look_after(sessions, path), sessions, "found at the Stop")
	check_eq([remote.file, remote.records.messages],
			[path, PackedStringArray(["remote 0", "remote 1", "remote 2"])],
			"and completed from it")
