## A game that crashes with entries still buffered leaves them in the log file.
## before_crash runs in the crash run, which then ends with OS.crash(); the
## tests run in the next engine run and read what the dead process left.
extends "res://lib/test_group.gd"

const NAME := "crash"
const MESSAGES := ["before the crash 0", "before the crash 1", "before the crash 2",
		"before the crash 3",
		"before the crash 4"]
const CONTEXT_SIZE := 8


func before_crash() -> void:
	var path := use_log_file(NAME)
	Log.info("Crash", "already written")
	Log.drain()
	for message in MESSAGES:
		Log.info("Crash", message)
	# A full context ring of entries below the gate: its last CONTEXT_SIZE follow.
	Log.set_context_size(CONTEXT_SIZE)
	Log.suppression = Log.WARNING
	for i in CONTEXT_SIZE + 4:
		Log.info("Crash", "kept %d" % i)
	check_eq(Log.get_buffer_count(), MESSAGES.size(), "buffered at the crash")
	check_eq(FileAccess.get_file_as_string(path).count("\n"), 1,
			"lines in the file before the crash")


func test_the_buffered_entries_reached_the_file_once_in_order() -> void:
	var records := read_records("user://%s.jsonl" % NAME)
	var expected := ["already written"]
	expected.append_array(MESSAGES)
	var marks := []
	marks.resize(expected.size())
	for i in CONTEXT_SIZE:
		expected.append("kept %d" % (i + 4))
		marks.append(true)
	check_eq(field(records, "message"), expected, "messages in the file")
	check_eq(field(records, "context"), marks, "context marks")
