## The live channel at its limits, against a stand-in for the editor's debugger
## (a TCPServer of this test on 127.0.0.1; each packet a 4-byte length and an
## encoded Variant [name, thread_id, data]) that hands the records messages to
## the viewer's own LogSession: a debugger that stops reading, records over the
## engine's 8 MiB message limit, and a game that quits right after a big record.
## The games are res://live/limits_game.gd, each in a process of its own.
extends "res://lib/test_group.gd"

const LimitsGame := preload("res://live/limits_game.gd")
const LogSession := preload("res://addons/sorvic_logger/viewer/log_session.gd")
const CONNECT_TIMEOUT_MSEC := 20000
const RUN_TIMEOUT_MSEC := 240000
## What the channel may leave in the engine's queue, and room for the rest of
## a debugger's buffers (the engine's 8 MiB message buffer, the sockets').
const BOUND_KIB := 64 * 1024
const SLACK_KIB := 48 * 1024


func test_a_stalled_debugger_leaves_the_game_within_the_bound() -> void:
	if OS.get_name() != "Linux":
		print("    skipped: the peak memory is read from /proc")
		return
	var plain := _run("--live-stall", false)
	var stalled := _run("--live-stall", true, true)
	if plain.is_empty() or stalled.is_empty():
		return
	var plain_peak := int(FileAccess.get_file_as_string(LimitsGame.PEAK_PATH + ".plain"))
	var stalled_peak: int = stalled.peak
	print(("    live: peak %d MiB with a debugger that stopped reading, %d MiB without a debugger; "
			+ "%d records arrived, %d counted lost")
			% [stalled_peak / 1024, plain_peak / 1024, stalled.session.records.size(),
					stalled.session.dropped])
	check(plain_peak > 0 and stalled_peak > 0, "peaks read")
	check(stalled_peak - plain_peak <= BOUND_KIB + SLACK_KIB,
			"peak %d KiB under a stalled debugger, %d KiB without one" % [stalled_peak, plain_peak])
	var session: LogSession = stalled.session
	check(session.dropped > 0, "the stall cost records")
	var count := session.records.size()
	var made := int(session.records.attached[count - 1].get("made", "0")) if count > 0 else 0
	check_eq(count + session.dropped, made, "records arrived or counted")


func test_a_record_over_the_engines_message_limit_arrives_whole() -> void:
	var run := _run("--live-big", true)
	if run.is_empty():
		return
	var session: LogSession = run.session
	check_eq(session.dropped, 0, "records lost")
	check_eq(session.records.size(), LimitsGame.BIG_RECORDS * 2 + 1, "records")
	for i in mini(session.records.size(), LimitsGame.BIG_RECORDS * 2):
		var expected := (LimitsGame.BIG_TEXT_BYTES if i % 2 == 1
				else ("before %d" % (i / 2)).length())
		check_eq(session.records.messages[i].length(), expected, "record %d's message" % i)


## The engine drops what its debugger still queues when the game quits: the
## stand-in gets the records from the first on, each whole and in order, and
## on a busy machine not always the last ones (none of them counted lost);
## the log file has every one.
func test_a_game_that_quits_right_after_a_big_record() -> void:
	var run := _run("--live-quit", true, false, false)
	if run.is_empty():
		return
	var session: LogSession = run.session
	var made: Array = Array(LimitsGame.quit_messages()).map(_shown)
	var messages := session.records.messages.slice(0, session.records.size())
	var arrived: Array = Array(messages).map(_shown)
	check(not arrived.is_empty(), "records arrived before the game closed its debugger")
	check_eq(arrived, made.slice(0, arrived.size()), "the records that arrived, from the first on")
	check_eq(session.dropped, 0, "records counted lost")
	var in_file: Array = field(read_records(LimitsGame.LOG_PATH), "message").map(_shown)
	check_eq(in_file, made, "the log file's records")


## A message as a failure shows it: a long one by its length.
func _shown(message: String) -> String:
	return message if message.length() <= 64 else "%d characters" % message.length()


## Runs the game in `mode`, under the stand-in when `debugger`; with `stall`
## it reads nothing until the game has noted its peak. With `to_last` the
## record "last" must arrive, else the game must end by itself. Returns
## {session, peak}, or {} after a failure.
func _run(mode: String, debugger: bool, stall := false, to_last := true) -> Dictionary:
	var peak_path := ProjectSettings.globalize_path(LimitsGame.PEAK_PATH)
	DirAccess.remove_absolute(peak_path)
	var server := TCPServer.new()
	var args := PackedStringArray(["--headless", "--quiet", "--path",
			ProjectSettings.globalize_path("res://")])
	if debugger:
		if server.listen(0, "127.0.0.1") != OK:
			failures.append("no port to listen on")
			return {}
		args.append_array(["--remote-debug", "tcp://127.0.0.1:%d" % server.get_local_port()])
	args.append_array(["--", mode])
	var pid := OS.create_process(OS.get_executable_path(), args)
	if pid <= 0:
		failures.append("the game did not start")
		return {}
	var session := LogSession.new()
	session.start()
	var result := {"session": session, "peak": -1}
	var start := Time.get_ticks_msec()
	if not debugger:
		while (not FileAccess.file_exists(peak_path)
				and Time.get_ticks_msec() - start < RUN_TIMEOUT_MSEC):
			OS.delay_msec(20)
		OS.delay_msec(100)
		OS.kill(pid)
		DirAccess.rename_absolute(peak_path, peak_path + ".plain")
		return result
	var peer: StreamPeerTCP
	while Time.get_ticks_msec() - start < CONNECT_TIMEOUT_MSEC and peer == null:
		if server.is_connection_available():
			peer = server.take_connection()
		OS.delay_msec(5)
	if peer == null:
		failures.append("the game's debugger did not connect")
		OS.kill(pid)
		return {}
	if stall:
		while (not FileAccess.file_exists(peak_path)
				and Time.get_ticks_msec() - start < RUN_TIMEOUT_MSEC):
			OS.delay_msec(20)
		OS.delay_msec(100)
		result.peak = int(FileAccess.get_file_as_string(peak_path))
	var packets := PacketPeerStream.new()
	packets.input_buffer_max_size = 16 << 20
	packets.stream_peer = peer
	var finished := false
	while Time.get_ticks_msec() - start < RUN_TIMEOUT_MSEC and not finished:
		peer.poll()
		if packets.get_available_packet_count() == 0:
			if peer.get_status() != StreamPeerTCP.STATUS_CONNECTED:
				break
			OS.delay_msec(1)
			continue
		var message: Variant = packets.get_var()
		if message is Array and message.size() == 3 and message[0] == LogSession.RECORDS_MESSAGE:
			session.take(message[2])
			session.read_pending()
			var count := session.records.size()
			finished = count > 0 and session.records.messages[count - 1] == "last"
	if to_last:
		check(finished, "%s: the last record arrived" % mode)
	else:
		while OS.is_process_running(pid) and Time.get_ticks_msec() - start < RUN_TIMEOUT_MSEC:
			OS.delay_msec(20)
		check(not OS.is_process_running(pid), "%s: the game ended by itself" % mode)
	OS.kill(pid)
	server.stop()
	return result
