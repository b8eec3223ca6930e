## Entries still buffered when the game quits are written as the library shuts down.
## before_quit runs last in the main run; the test runs in the next engine run.
extends "res://lib/test_group.gd"

const NAME := "shutdown"
const MESSAGES := ["pending 0", "pending 1", "pending 2"]


func before_quit() -> void:
	var path := use_log_file(NAME)
	for message in MESSAGES:
		Log.info("Shutdown", message)
	check_eq(Log.get_buffer_count(), MESSAGES.size(), "buffered at quit")
	check_eq(FileAccess.get_file_as_string(path), "", "file at quit")


func test_entries_buffered_at_quit_reached_the_file() -> void:
	var records := read_records("user://%s.jsonl" % NAME)
	check_eq(field(records, "message"), MESSAGES, "messages in the file, in order")
