## The context ring: entries below the gates kept in memory and written, marked
## "context", ahead of the next error, once each, in their place.
extends "res://lib/test_group.gd"

const THREADS := 4
const THREAD_ENTRIES := 400
const STANDARD_MEMBERS := ["timestamp", "tag", "level", "message", "ticks_msec"]


func _quiet_game(path_name: String, context_size: int) -> String:
	var path := use_log_file(path_name)
	Log.suppression = Log.WARNING
	Log.set_context_size(context_size)
	for i in 200:
		Log.info("Game", "i%d" % i)
	Log.error("Game", "boom")
	return path


func test_an_error_brings_the_last_fifty_entries_below_the_gate() -> void:
	var records := read_records(_quiet_game("context_fifty", 50))
	check_eq(records.size(), 51, "records in the file")
	var expected := []
	for i in range(150, 200):
		expected.append("i%d" % i)
	expected.append("boom")
	check_eq(field(records, "message"), expected, "messages in the file")
	for record in records.slice(0, 50):
		check_eq(record.keys(), STANDARD_MEMBERS + ["context"], "members of a kept record")
		check_eq(record.get("context"), true, "%s marked" % record.message)
		check_eq(record.level, "INFO", "%s level" % record.message)
	check_eq(records[50].keys(), STANDARD_MEMBERS, "the error's members")
	check_eq(Log.get_context_size(), 50, "get_context_size()")


func test_with_the_ring_off_the_file_is_what_it_was() -> void:
	check_eq(Log.get_context_size(), 0, "off by default")
	var records := read_records(_quiet_game("context_off", 0))
	check_eq(field(records, "message"), ["boom"], "messages in the file")
	check_eq(records[0].keys(), STANDARD_MEMBERS, "the error's members")


func test_entries_that_passed_are_not_repeated() -> void:
	var path := use_log_file("context_passed")
	Log.suppression = Log.WARNING
	Log.set_context_size(10)
	Log.info("Game", "a")
	Log.warning("Game", "w1")
	Log.info("Game", "b")
	Log.error("Game", "e1")
	Log.info("Game", "c")
	Log.warning("Game", "w2")
	Log.drain()
	Log.error("Game", "e2")
	var records := read_records(path)
	check_eq(field(records, "message"), ["a", "w1", "b", "e1", "w2", "c", "e2"],
			"messages in the file")
	check_eq(field(records, "context"), [true, null, true, null, null, true, null], "marks")


func test_the_ring_resized_while_in_use_keeps_the_most_recent() -> void:
	var path := use_log_file("context_resized")
	Log.suppression = Log.WARNING
	Log.set_context_size(50)
	for i in 30:
		Log.verbose("Game", "v%d" % i)
	Log.set_context_size(5)
	Log.error("Game", "smaller")
	for i in 3:
		Log.verbose("Game", "x%d" % i)
	Log.set_context_size(100)
	Log.verbose("Game", "x3")
	Log.error("Game", "larger")
	Log.verbose("Game", "gone")
	Log.set_context_size(0)
	Log.error("Game", "off")
	check_eq(field(read_records(path), "message"),
			["v25", "v26", "v27", "v28", "v29", "smaller", "x0", "x1", "x2", "x3", "larger", "off"],
			"messages in the file")


func _log_below_the_gate(thread: int) -> void:
	for i in THREAD_ENTRIES:
		Log.info("Worker%d" % thread, "i%d" % i)
		if i % 10 == 0:
			Log.warning("Worker%d" % thread, "w%d" % i)


func test_threads_writing_while_errors_bring_the_ring() -> void:
	var path := use_log_file("context_threads")
	Log.suppression = Log.WARNING
	Log.set_context_size(64)
	var threads: Array[Thread] = []
	for t in THREADS:
		var thread := Thread.new()
		thread.start(_log_below_the_gate.bind(t))
		threads.append(thread)
	var errors := 0
	while threads.any(func(thread: Thread) -> bool: return thread.is_alive()):
		Log.error("Main", "e%d" % errors)
		errors += 1
	for thread in threads:
		thread.wait_to_finish()
	var records := read_records(path)
	var seen := {}
	var passed := 0
	for record in records:
		var key := "%s/%s" % [record.tag, record.message]
		check(not seen.has(key), "%s written once" % key)
		seen[key] = true
		check_eq(record.get("context", false), record.level == "INFO",
				"%s marked only when kept" % key)
		passed += 0 if record.level == "INFO" else 1
	check_eq(passed, errors + THREADS * THREAD_ENTRIES / 10, "records that passed")
