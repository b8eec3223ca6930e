## The game half of tests/test_live_limits.gd, run with --remote-debug:
##   --live-stall: many records of 4 KB over a few frames, file output off,
##     against a debugger that reads nothing meanwhile; then it notes its peak
##     memory (VmHWM) in PEAK_PATH and logs a last record now and then.
##   --live-big: records of 10 MB, over the engine's 8 MiB message limit,
##     between small ones, and waits.
##   --live-quit: small records, one of 3 MB, more small ones, and quits at once.
extends RefCounted

const PEAK_PATH := "user://live_stall_peak.txt"
const STALL_RECORDS := 50000
## Last records, one each half second, while the debugger catches up.
const LASTS := 120
const STALL_PER_FRAME := 10000
const STALL_TEXT_BYTES := 4000
const BIG_RECORDS := 2
const BIG_TEXT_BYTES := 10 * 1000 * 1000
const QUIT_BEFORE := 5
const QUIT_AFTER := 5
const QUIT_TEXT_BYTES := 3 * 1000 * 1000
const LOG_PATH := "user://live_limits.jsonl"


func run(tree: SceneTree, mode: String) -> void:
	Log.set_log_path(LOG_PATH)
	match mode:
		"--live-stall":
			Log.set_enable_jsonl(false)
			var text := "x".repeat(STALL_TEXT_BYTES)
			for i in STALL_RECORDS:
				Log.info("Stall", text).attach("i", i)
				if i % STALL_PER_FRAME == STALL_PER_FRAME - 1:
					await tree.process_frame
			var peak := peak_kib()
			FileAccess.open(PEAK_PATH, FileAccess.WRITE).store_string(str(peak))
			# The debugger reads again soon: a last record until one gets through.
			for k in LASTS:
				Log.info("Live", "last").attach("made", STALL_RECORDS + k + 1)
				await tree.create_timer(0.5).timeout
		"--live-big":
			Log.set_enable_jsonl(false)
			var text := "y".repeat(BIG_TEXT_BYTES)
			for i in BIG_RECORDS:
				Log.info("Big", "before %d" % i)
				Log.info("Big", text).attach("i", i)
			Log.info("Live", "last").attach("made", BIG_RECORDS * 2 + 1)
		"--live-quit":
			var messages := quit_messages()
			for message in messages:
				if message == "last":
					Log.info("Live", message).attach("made", messages.size())
				else:
					Log.info("Quit", message)
			tree.quit()
			return
	await tree.create_timer(120.0).timeout


## What --live-quit logs: small records, one of 3 MB, more small ones, "last".
static func quit_messages() -> PackedStringArray:
	var messages := PackedStringArray()
	for i in QUIT_BEFORE:
		messages.append("before %d" % i)
	messages.append("z".repeat(QUIT_TEXT_BYTES))
	for i in QUIT_AFTER:
		messages.append("after %d" % i)
	messages.append("last")
	return messages


## The process's peak resident memory in KiB (Linux), or -1.
static func peak_kib() -> int:
	var output: Array = []
	if (OS.execute("grep", ["VmHWM", "/proc/%d/status" % OS.get_process_id()], output) != 0
			or output.is_empty()):
		return -1
	return String(output[0]).get_slice(":",
			1).strip_edges().trim_suffix("kB").strip_edges().to_int()
