## A crash while eight threads log: the file the dead process left ends on a
## whole line, holds each record once, and of each thread a run from its first
## record with no hole (a batch taken before the crash is written too).
## before_crash runs in the crash run (--crash-threads), which ends with
## OS.crash() while the threads still log; the test runs in the next run.
extends "res://lib/test_group.gd"

const NAME := "crash_threads"
const THREADS := 8

var _threads: Array[Thread] = []


func before_crash() -> void:
	var path := use_log_file(NAME)
	Log.set_text_format("{message}")
	# Batches larger than the stream's 4 KiB buffer reach the disk in several writes.
	Log.set_buffer_size(64)
	for t in THREADS:
		var thread := Thread.new()
		thread.start(_log_forever.bind(t))
		_threads.append(thread)
	# Until batches are being written, then the crash comes in the middle of them.
	while FileAccess.get_file_as_string(path).count("\n") < 200:
		OS.delay_msec(5)


func _log_forever(t: int) -> void:
	var i := 0
	var padding := "x".repeat(100)
	while true:
		Log.info("Threads", "%d:%d %s" % [t, i, padding])
		i += 1


func test_the_file_ends_on_a_whole_record() -> void:
	var text := FileAccess.get_file_as_string("user://%s.jsonl" % NAME)
	check(text.ends_with("\n"), "the last line is whole")
	var messages := field(read_records("user://%s.jsonl" % NAME), "message")
	check(messages.size() >= 200, "records kept: %d" % messages.size())
	var seen := {}
	for m: String in messages:
		seen[m] = true
	check_eq(seen.size(), messages.size(), "distinct records")
	var counts := {}
	var highest := {}
	for m: String in messages:
		var t := m.get_slice(":", 0)
		var i := int(m.get_slice(":", 1).get_slice(" ", 0))
		counts[t] = counts.get(t, 0) + 1
		highest[t] = maxi(highest.get(t, -1), i)
	for t: String in counts:
		check_eq(counts[t], highest[t] + 1,
				"records of thread %s, up to its last one in the file" % t)
