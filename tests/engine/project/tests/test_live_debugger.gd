## Records over the engine's debugger as the editor receives them: the game
## runs in a process of its own under --remote-debug, a TCPServer stands in for
## the editor's debugger (each packet a 4-byte length and an encoded Variant
## [name, thread_id, data]), and the game is killed with SIGKILL, as the
## editor's Stop does.
extends "res://lib/test_group.gd"

const LiveGame := preload("res://live/live_game.gd")
const RECORDS_MESSAGE := "sorvic_logger:records"
const CONNECT_TIMEOUT_MSEC := 20000
const RUN_TIMEOUT_MSEC := 120000
const ARRIVAL_LIMIT_SEC := 1.0


func test_records_arrive_at_once_and_all_stay_in_the_file_after_a_kill() -> void:
	var game_file := LiveGame.PATH
	if FileAccess.file_exists(LiveGame.PATH):
		DirAccess.remove_absolute(LiveGame.PATH)
	var server := TCPServer.new()
	if server.listen(0, "127.0.0.1") != OK:
		failures.append("no port to listen on")
		return
	var args := PackedStringArray(["--headless", "--quiet", "--path",
			ProjectSettings.globalize_path("res://"),
			"--remote-debug", "tcp://127.0.0.1:%d" % server.get_local_port(), "--", "--live-game"])
	var pid := OS.create_process(OS.get_executable_path(), args)
	check(pid > 0, "the game started")
	if pid <= 0:
		return
	var received := _receive(server)
	OS.kill(pid)
	server.stop()
	var records: Array = received.records
	var arrivals: Array = received.arrivals
	check(received.connected, "the game's debugger connected")
	check(received.finished, "the last record arrived")
	# Numbers run on from 0 without a gap: nothing was dropped.
	check_eq(received.gaps, 0, "records lost between messages")
	check_eq(records.size(), LiveGame.SLOW_RECORDS + LiveGame.FLOOD + 1, "records received")
	var json := JSON.new()
	var slowest := 0.0
	for i in mini(LiveGame.SLOW_RECORDS, records.size()):
		var data: Dictionary = _parsed(records[i])
		check_eq(data.get("message"), "slow %d" % i, "record %d" % i)
		var sent_at := float(data.get("attached", {}).get("sent_at", "0"))
		var delay := float(arrivals[i]) - sent_at
		check(delay < ARRIVAL_LIMIT_SEC, "record %d arrived %.3f s after it was made" % [i, delay])
		slowest = maxf(slowest, delay)
		var source: Dictionary = data.get("source", {})
		check_eq(source.get("file"), LiveGame.SCRIPT_PATH, "record %d source file" % i)
		check_eq(source.get("function"), "_log_one", "record %d source function" % i)
		check(source.get("line", 0) > 0, "record %d source line" % i)
	# What the dead game left: every record, each line the record sent (less
	# the source the live record carries), in the file it named (its own,
	# should another instance hold the log path).
	if not records.is_empty():
		game_file = _parsed(records[-1]).get("attached", {}).get("file", game_file)
	var lines := FileAccess.get_file_as_string(game_file).split("\n", false)
	check_eq(lines.size(), records.size(), "lines in the killed game's file")
	if not lines.is_empty() and not records.is_empty():
		for at in [0, lines.size() - 1]:
			var sent := _parsed(records[at])
			sent.erase("source")
			check_eq(_parsed(lines[at]), sent, "line %d is the record sent" % at)
		if json.parse(lines[-1]) == OK and json.data is Dictionary:
			var attached: Dictionary = json.data.get("attached", {})
			check_eq(attached.get("buffer_size"), "32", "the configured buffer size, unchanged")
			print(("    live: the slowest of the slow records arrived after %.1f ms; "
					+ "flood: %s µs per entry, %d messages")
					% [slowest * 1000.0, attached.get("flood_usec_per_entry"), received.messages])


## Reads the debugger's packets until the game's last record or a timeout.
func _receive(server: TCPServer) -> Dictionary:
	var result := {"connected": false, "finished": false, "records": [], "arrivals": [], "gaps": 0,
			"messages": 0}
	var start := Time.get_ticks_msec()
	var peer: StreamPeerTCP
	while Time.get_ticks_msec() - start < CONNECT_TIMEOUT_MSEC:
		if server.is_connection_available():
			peer = server.take_connection()
			break
		OS.delay_msec(5)
	if peer == null:
		return result
	result.connected = true
	var packets := PacketPeerStream.new()
	packets.input_buffer_max_size = 16 << 20
	packets.stream_peer = peer
	var next_sequence := 0
	while Time.get_ticks_msec() - start < RUN_TIMEOUT_MSEC and not result.finished:
		peer.poll()
		if peer.get_status() != StreamPeerTCP.STATUS_CONNECTED:
			break
		if packets.get_available_packet_count() == 0:
			OS.delay_msec(2)
			continue
		var message: Variant = packets.get_var()
		if not (message is Array and message.size() == 3 and message[0] == RECORDS_MESSAGE):
			continue
		var now := Time.get_unix_time_from_system()
		var data: Array = message[2]
		result.messages += 1
		# Records this small never go in parts.
		if data[0] != next_sequence or data[2] != 0:
			result.gaps += 1
		var text := (data[1] as PackedByteArray).get_string_from_utf8()
		var lines: PackedStringArray = text.split("\n", false)
		next_sequence = data[0] + lines.size()
		for line in lines:
			result.records.append(line)
			result.arrivals.append(now)
			if "\"message\":\"last\"" in line:
				result.finished = true
	return result


static func _parsed(line: String) -> Dictionary:
	var data: Variant = JSON.parse_string(line)
	return data if data is Dictionary else {}
