# Runs live_bench.gd in processes of its own: without a debugger; with
# sorvic_logger/files/record_source on (through the project's override.cfg),
# so that every entry finds its caller; and under --remote-debug with this
# process standing in for the editor's debugger (it reads every message and
# checks the records' numbers run on without a gap). Prints the figures as a
# Markdown table on standard error.
# Linux and other systems with sh; run it from a laid-out copy of the project:
#   godot --headless --path <project> --script res://bench/live_bench_host.gd
extends SceneTree

const BENCH := "res://bench/live_bench.gd"
const LiveBench := preload("res://bench/live_bench.gd")
const RECORDS_MESSAGE := "sorvic_logger:records"
const TIMEOUT_MSEC := 1200000


func _initialize() -> void:
	var plain := _run(false)
	var override_path := ProjectSettings.globalize_path("res://override.cfg")
	FileAccess.open(override_path,
			FileAccess.WRITE).store_string("[sorvic_logger]\n\nfiles/record_source=true\n")
	var with_source := _run(false)
	DirAccess.remove_absolute(override_path)
	var live := _run(true)
	if plain.is_empty() or with_source.is_empty() or live.is_empty():
		quit(1)
		return
	var report := PackedStringArray([
		"sorvic_logger live benchmark: Godot %s, median of the rounds, µs per entry"
				% Engine.get_version_info().string,
		"| what | µs per entry | ratio |",
		"|---|---|---|",
		row("`Log.info` without a debugger (records buffered, 32 a write)", plain.log, "1"),
		row("the same with a buffer of 1 (each record written at once)", plain.log_buffer_1,
				"%.2f×" % (plain.log_buffer_1 / plain.log)),
		row("`Log.info` finding its caller (`files/record_source` on, no debugger)",
				with_source.log,
				"%.2f×" % (with_source.log / plain.log)),
		row("`Log.info` under the debugger: sent, written at once, caller found", live.log,
				"%.2f×" % (live.log / plain.log)),
		row("the same with file output off: sent, caller found", live.log_no_file,
				"%.2f×" % (live.log_no_file / plain.log)),
		row("%s a frame without a debugger" % "8 entries", plain.log_per_frame, "1"),
		row("8 entries a frame under the debugger (each sent alone)", live.log_per_frame,
				"%.2f×" % (live.log_per_frame / plain.log_per_frame)),
		row("`Engine.capture_script_backtraces()` alone (the engine's part of finding the caller)",
				live.capture_backtraces,
				"%.2f× `Log.info`" % (live.capture_backtraces / plain.log)),
		row("bare `print(line)` without a debugger", plain.print, "1"),
		row("bare `print(line)` under the debugger", live.print,
				"%.2f×" % (live.print / plain.print)),
		"records received by the debugger: %d, gaps: %d; in the file: %d of %d" % [live.received,
				live.gaps,
				live.records, live.logged],
	])
	printerr("\n".join(report))
	quit(0 if live.gaps == 0 and live.records == live.logged and plain.records == plain.logged
			else 1)


func row(what: String, us: float, ratio: String) -> String:
	return "| %s | %.2f | %s |" % [what, us, ratio]


func _run(under_debugger: bool) -> Dictionary:
	var server := TCPServer.new()
	var args := PackedStringArray(["--headless", "--path",
			ProjectSettings.globalize_path("res://")])
	if under_debugger:
		if server.listen(0, "127.0.0.1") != OK:
			printerr("no port to listen on")
			return {}
		args.append_array(["--remote-debug", "tcp://127.0.0.1:%d" % server.get_local_port()])
	args.append_array(["--script", BENCH])
	DirAccess.remove_absolute(ProjectSettings.globalize_path(LiveBench.FIGURES_PATH))
	# Every printed line goes to nowhere, as in the engine benchmark.
	var shell_args := PackedStringArray(["-c", "exec \"$0\" \"$@\" > /dev/null",
			OS.get_executable_path()])
	shell_args.append_array(args)
	var pid := OS.create_process("sh", shell_args)
	if pid <= 0:
		printerr("the benchmark did not start")
		return {}
	var result := {"received": 0, "gaps": 0}
	var peer: StreamPeerTCP
	var packets := PacketPeerStream.new()
	packets.input_buffer_max_size = 16 << 20
	var next_sequence := 0
	var start := Time.get_ticks_msec()
	while OS.is_process_running(pid) and Time.get_ticks_msec() - start < TIMEOUT_MSEC:
		if under_debugger and peer == null and server.is_connection_available():
			peer = server.take_connection()
			packets.stream_peer = peer
		if peer == null:
			OS.delay_msec(1)
			continue
		peer.poll()
		if packets.get_available_packet_count() == 0:
			OS.delay_msec(1)
			continue
		while packets.get_available_packet_count() > 0:
			var message: Variant = packets.get_var()
			if message is Array and message.size() == 3 and message[0] == RECORDS_MESSAGE:
				var data: Array = message[2]
				# A record in parts counts once, with the part that ends its line.
				if data[0] != next_sequence:
					result.gaps += 1
				var lines := (data[1] as PackedByteArray).count(10)
				next_sequence = data[0] + lines
				result.received += lines
	var figures := FileAccess.get_file_as_string(LiveBench.FIGURES_PATH)
	for line in figures.split("\n", false):
		var parts := line.split("=")
		if parts.size() == 2 and parts[0].is_valid_identifier():
			result[parts[0]] = float(parts[1]) if parts[1].is_valid_float() else parts[1]
	if not result.has("records"):
		printerr("the benchmark left no figures (under the debugger: %s)" % under_debugger)
		return {}
	return result
