## The Project Settings of the addon, in a project that sets none of them: each
## is defined with its default, type and editor hint, and "Log" starts with the
## defaults.
extends "res://lib/test_group.gd"

const DEFINED := {
	"sorvic_logger/general/log_path": ["user://logs/game.jsonl", TYPE_STRING, PROPERTY_HINT_NONE,
			""],
	"sorvic_logger/general/suppression":
			[0, TYPE_INT, PROPERTY_HINT_ENUM, "VERBOSE:0,INFO:1,WARNING:2,ERROR:3,FATAL:4"],
	"sorvic_logger/general/buffer_size": [32, TYPE_INT, PROPERTY_HINT_RANGE, "1,1024,1,or_greater"],
	"sorvic_logger/general/tag_width": [32, TYPE_INT, PROPERTY_HINT_RANGE, "0,65533,1"],
	"sorvic_logger/general/text_format":
			["{timestamp}\t{ticks_msec}\t{level}\t[{tag}]\t{message}\t{attached}", TYPE_STRING,
					PROPERTY_HINT_NONE, ""],
	"sorvic_logger/general/enable_jsonl": [true, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
	"sorvic_logger/general/timestamp_msec": [false, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
	"sorvic_logger/general/report_script_site": [false, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
	"sorvic_logger/general/raw_console_text": [false, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
	"sorvic_logger/general/context_size": [0, TYPE_INT, PROPERTY_HINT_RANGE, "0,1000,1,or_greater"],
	"sorvic_logger/files/max_file_size_kb": [0, TYPE_INT, PROPERTY_HINT_RANGE,
			"0,1048576,1,or_greater,suffix:KiB"],
	"sorvic_logger/files/max_files": [5, TYPE_INT, PROPERTY_HINT_RANGE, "1,100,1,or_greater"],
	"sorvic_logger/files/record_source": [false, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
	"sorvic_logger/capture/engine_errors": [false, TYPE_BOOL, PROPERTY_HINT_NONE, ""],
}


func test_every_setting_is_defined_with_its_default_and_hint() -> void:
	var listed := {}
	for property in ProjectSettings.get_property_list():
		if property.name.begins_with("sorvic_logger/"):
			listed[property.name] = property
	check_eq(listed.keys(), DEFINED.keys(), "sorvic_logger settings in the property list")
	for setting: String in DEFINED:
		var expected: Array = DEFINED[setting]
		check_eq(ProjectSettings.get_setting(setting), expected[0], setting)
		check_eq(ProjectSettings.property_get_revert(setting), expected[0],
				"initial value of " + setting)
		if not listed.has(setting):
			continue
		var property: Dictionary = listed[setting]
		check_eq(property.type, expected[1], "type of " + setting)
		check_eq(property.hint, expected[2], "hint of " + setting)
		check_eq(property.hint_string, expected[3], "hint string of " + setting)
		check(property.usage & PROPERTY_USAGE_EDITOR != 0, setting + " is shown in the editor")
		check(property.usage & PROPERTY_USAGE_EDITOR_BASIC_SETTING == 0,
				setting + " is an advanced setting")
		check(property.usage & PROPERTY_USAGE_RESTART_IF_CHANGED != 0,
				setting + " asks for a restart")


func test_a_change_while_running_waits_for_the_next_start() -> void:
	ProjectSettings.set_setting("sorvic_logger/general/buffer_size", 3)
	check_eq(Log.get_buffer_size(), 32, "buffer size after the setting changed")
	ProjectSettings.set_setting("sorvic_logger/general/buffer_size", 32)
