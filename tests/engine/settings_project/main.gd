## Checks that "Log" starts as this project's settings say, from the first
## entry on. The first run then changes two settings and saves the project;
## the second run (user argument --second, after "--") checks that they took
## effect at that start. Prints "N passed, N failed" and exits non-zero on a
## failure.
extends Node

const PATH := "user://configured/run.jsonl"

var _failures: PackedStringArray = []
var _checks := 0


## Where the engine's errors and warnings say they were reported.
class SiteLogger extends Logger:
	var sites: Array[String] = []
	var _mutex := Mutex.new()

	func _log_error(function: String, file: String, line: int, _code: String, _rationale: String,
			_editor_notify: bool, _error_type: int,
			_script_backtraces: Array[ScriptBacktrace]) -> void:
		_mutex.lock()
		sites.append("%s@%s:%d" % [function, file, line])
		_mutex.unlock()


func _ready() -> void:
	print("sorvic_logger settings project")
	if OS.get_cmdline_user_args().has("--second"):
		_second_start()
	else:
		_first_start()
	print("%d passed, %d failed" % [_checks - _failures.size(), _failures.size()])
	for failure in _failures:
		print("    ", failure)
	get_tree().quit(1 if not _failures.is_empty() else 0)


func _first_start() -> void:
	_check_eq(Log.get_log_path(), PATH, "get_log_path()")
	_check_eq(Log.suppression, Log.WARNING, "suppression")
	_check_eq(Log.get_buffer_size(), 1, "get_buffer_size()")
	_check_eq(Log.get_tag_width(), 7, "get_tag_width()")
	_check_eq(Log.get_text_format(), "{level}|{tag}|{message}", "get_text_format()")
	# Unset in project.godot: the default, defined for the editor.
	_check_eq(ProjectSettings.get_setting("sorvic_logger/general/enable_jsonl"), true,
			"enable_jsonl")

	# Nothing was opened at start-up; the first entries follow the settings.
	_check_eq(FileAccess.file_exists(PATH), false, "the log file exists before any entry")
	DirAccess.make_dir_recursive_absolute(PATH.get_base_dir())
	Log.info("Net", "below the suppression")
	var sites := SiteLogger.new()
	OS.add_logger(sites)
	Log.warning("Net", "first written")
	OS.remove_logger(sites)
	var lines := FileAccess.get_file_as_string(PATH).split("\n", false)
	_check_eq(lines.size(), 1, "records in the file after one WARNING (buffer size 1)")
	if lines.size() == 1:
		var record: Variant = JSON.parse_string(lines[0])
		_check_eq(record is Dictionary and record.get("message") == "first written", true,
				"the record: " + lines[0])
		# general/timestamp_msec: the engine's clock to the millisecond.
		var stamp := RegEx.create_from_string(
				"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
		var timestamp: String = record.get("timestamp", "") if record is Dictionary else ""
		_check_eq(stamp.search(timestamp) != null, true,
				"a timestamp with milliseconds: " + timestamp)
		# files/record_source: where this script made it.
		var source: Variant = record.get("source") if record is Dictionary else null
		_check_eq(source, {"file": "res://main.gd", "line": 55.0, "function": "_first_start"},
				"the record's source")
	# general/report_script_site: the warning names this line, not the library's console writer.
	_check_eq(sites.sites, ["_first_start@res://main.gd:55"] as Array[String],
			"where the warning was reported")

	# The size limit from the first entries on: 1 KiB a file, two files in all.
	for i in 30:
		Log.warning("Net", "record %d of the size check" % i)
	var files := Array(DirAccess.get_files_at(PATH.get_base_dir()))
	files.sort()
	# The current file and the last rotated one, numbered by the rotations so far.
	_check_eq(files.size() == 2 and files[1] == "run.jsonl"
			and files[0].trim_prefix("run.").trim_suffix(".jsonl").to_int() > 1,
			true, "log files under the size limit: %s" % [files])
	for file: String in files:
		var size := FileAccess.get_file_as_bytes(PATH.get_base_dir().path_join(file)).size()
		_check_eq(size <= 1024, true, "%s holds %d bytes, at most 1024" % [file, size])

	# Engine errors captured from the start: a push_error is the file's last
	# record. The editor's import runs before had the same setting and left no
	# file: it doesn't capture its own errors.
	_check_eq(Log.get_capture_engine_errors(), true, "get_capture_engine_errors()")
	push_error("captured through the project setting")
	var last: Variant = JSON.parse_string(FileAccess.get_file_as_string(PATH).split("\n",
			false)[-1])
	_check_eq(last is Dictionary and last.get("tag") == "Engine" and last.get("level") == "ERROR"
			and last.get("message") == "captured through the project setting", true,
			"the captured record: %s" % [last])

	# Changed while running: nothing changes until the next start.
	ProjectSettings.set_setting("sorvic_logger/general/buffer_size", 5)
	ProjectSettings.set_setting("sorvic_logger/general/tag_width", "wide")
	_check_eq(Log.get_buffer_size(), 1, "get_buffer_size() after the setting changed")
	_check_eq(Log.get_tag_width(), 7, "get_tag_width() after the setting changed")
	_check_eq(ProjectSettings.save(), OK, "ProjectSettings.save()")


func _second_start() -> void:
	_check_eq(Log.get_buffer_size(), 5, "get_buffer_size() at the next start")
	# "wide" is no int: reported at start-up, and the default is used.
	_check_eq(Log.get_tag_width(), 32, "get_tag_width() with a setting of the wrong type")
	_check_eq(Log.suppression, Log.WARNING, "suppression")
	_check_eq(Log.get_log_path(), PATH, "get_log_path()")


func _check_eq(actual: Variant, expected: Variant, what: String) -> void:
	_checks += 1
	if typeof(actual) != typeof(expected) or actual != expected:
		_failures.append("%s: got %s, expected %s" % [what, var_to_str(actual),
				var_to_str(expected)])
