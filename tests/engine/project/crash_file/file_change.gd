## Base of the crash_file groups: records written, then more buffered, then
## the file changes under the held handle right before OS.crash(). The crash
## path must look at the file as a batch does: the buffered records go after
## what the file at the path holds now, each once, with no NUL byte.
extends "res://lib/test_group.gd"

const WRITTEN := 10
const BUFFERED := 18


func log_path() -> String:
	return "user://%s.jsonl" % get_script().resource_path.get_file().get_basename()


## What the file at the path holds between the change and the crash.
func change(_path: String) -> void:
	pass


## The messages expected at the path after the crash.
func expected_at_path() -> Array:
	return buffered()


func written() -> Array:
	return range(WRITTEN).map(func(i: int) -> String: return "written %d" % i)


func buffered() -> Array:
	return range(BUFFERED).map(func(i: int) -> String: return "buffered %d" % i)


func before_crash() -> void:
	var path := log_path()
	Log.drain()
	DirAccess.remove_absolute(path)
	DirAccess.remove_absolute(path + ".old")
	Log.set_log_path(path)
	for message: String in written():
		Log.info("Crash", message)
	Log.drain()
	for message: String in buffered():
		Log.info("Crash", message)
	check_eq(Log.get_buffer_count(), BUFFERED, "buffered at the crash")
	change(path)
	# Longer than the sink waits between two looks at the path.
	OS.delay_msec(100)


func test_the_buffered_records_went_to_the_file_at_the_path() -> void:
	check_eq(FileAccess.get_file_as_bytes(log_path()).count(0), 0, "NUL bytes in the file")
	check_eq(field(read_records(log_path()), "message"), expected_at_path(), "messages at the path")


## Windows removes and renames no open file.
func windows() -> bool:
	return OS.get_name() == "Windows"
