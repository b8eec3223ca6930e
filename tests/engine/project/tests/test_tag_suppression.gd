## A level per tag: one tag quieter or louder than the rest, every other tag
## still under `suppression`.
extends "res://lib/test_group.gd"


func test_a_tag_rule_quiets_that_tag_only() -> void:
	var path := use_log_file("tag_rule")
	Log.set_tag_suppression("Physics", Log.ERROR)
	Log.info("Physics", "dropped")
	Log.warning("Physics", "dropped too")
	Log.info("Render", "kept")
	Log.info("physics", "another tag")
	Log.error("Physics", "kept at its level")
	check_eq(field(read_records(path), "message"),
			["kept", "another tag", "kept at its level"], "messages in the file")
	check_eq(Log.get_tag_suppressions(), {"Physics": Log.ERROR}, "get_tag_suppressions()")
	Log.clear_tag_suppression("Physics")
	check_eq(Log.get_tag_suppressions(), {}, "rules after clear_tag_suppression()")


func test_a_tag_rule_lets_one_tag_through_a_higher_suppression() -> void:
	var path := use_log_file("tag_rule_louder")
	Log.suppression = Log.ERROR
	Log.set_tag_suppression("Net", Log.VERBOSE)
	var tagged_by_name := Log.write(&"Net")
	tagged_by_name.verbose("through as a StringName")
	tagged_by_name = null
	Log.verbose("Net", "through")
	Log.warning("Game", "dropped")
	check_eq(field(read_records(path), "message"), ["through as a StringName", "through"],
			"messages in the file")
	Log.clear_tag_suppression("Net")


func test_a_level_outside_the_levels_is_refused() -> void:
	capture.clear()
	Log.set_tag_suppression("Net", 9)
	check_eq(errors_with("invalid Level variant").size(), 1, "errors for level 9")
	check_eq(Log.get_tag_suppressions(), {}, "rules after the refused call")
