## "Log" is a plain Object, so a script may free it. Its buffer is written then;
## builders released later drop their entry with one error; the game quits
## without a crash or a leak (the driver reads the engine's output for that).
extends "res://lib/test_group.gd"

const FREED := "\"Log\" was freed by a script"


func test_free_then_more_logging() -> void:
	var path := use_log_file("freed")
	Log.info("Freed", "buffered 0")
	Log.info("Freed", "buffered 1")
	var held: LogBuilder = Log.write("Freed")
	Log.free()
	check(not is_instance_valid(Log), "Log is gone")
	check_eq(FileAccess.get_file_as_string(path).count("\n"), 2,
			"records written when Log was freed")
	held.info("released after the free")
	held = null
	for i in 3:
		ClassDB.class_call_static(&"Log", &"info", "Freed", "after the free %d" % i)
	check_eq(errors_with(FREED).size(), 1, "errors saying Log was freed")
	check_eq(FileAccess.get_file_as_string(path).count("\n"), 2, "records in the file at the end")
