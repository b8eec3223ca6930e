## What the engine has once the addon is loaded: classes, singleton, levels, version.
extends "res://lib/test_group.gd"


func test_classes_and_singleton_are_registered() -> void:
	for name in ["Log", "LogBuilder", "LogVersion"]:
		check(ClassDB.class_exists(name), "class %s exists" % name)
	check(Engine.has_singleton("Log"), "singleton Log exists")
	check(Engine.get_singleton("Log").get_class() == "Log", "the singleton is of class Log")


func test_level_constants_and_names() -> void:
	check_eq([Log.VERBOSE, Log.INFO, Log.WARNING, Log.ERROR, Log.FATAL], [0, 1, 2, 3, 4],
			"level constants")
	check_eq(Log.level_name(Log.FATAL), "FATAL", "level_name(FATAL)")
	check_eq(Log.level_name(0), "VERBOSE", "level_name(0)")


# Were the call to abort the script, the runner would see a script error.
func test_invalid_level_is_reported_and_the_script_goes_on() -> void:
	capture.clear()
	Log.level_name(7)
	check_eq(errors_with("invalid Level variant").size(), 1, "errors for level_name(7)")
	# It says what was given and what a level may be.
	var invalid := "invalid Level variant: given 7, a level is Log.VERBOSE (0) to Log.FATAL (4)"
	check_eq(errors_with(invalid).size(), 1,
			"errors for level_name(7) that say what a level may be")
	capture.clear()
	var negative: Variant = -1  # through the engine's Variant call, not the typed one
	Log.level_name(negative)
	check_eq(errors_with("invalid Level variant").size(), 1, "errors for level_name(-1)")


func test_version_is_the_same_on_every_call_and_instance() -> void:
	var first := LogVersion.new()
	var second := LogVersion.new()
	check_eq([first.crate_version(), first.crate_version(), second.crate_version()],
			["0.2.0", "0.2.0", "0.2.0"], "crate_version() twice on one instance, then on another")


# The engine can make more objects of the class; freeing one is not Log.free().
func test_another_log_object_is_not_the_singleton() -> void:
	var path := use_log_file("another_log_object")
	capture.clear()
	var other: Object = ClassDB.instantiate(&"Log")
	check(other != Engine.get_singleton("Log"), "ClassDB.instantiate made an object of its own")
	other.free()
	check(is_instance_valid(Log), "Log is still there")
	Log.info("Startup", "after the other object went")
	Log.drain()
	check_eq(read_records(path).size(), 1, "records in the file")
	check_eq(errors_with("\"Log\" was freed by a script").size(), 0, "errors saying Log was freed")
