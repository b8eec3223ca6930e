## Base of every test group: checks, access to captured engine output, and
## log files of their own for tests that read what was written.
## The runner calls each test_* method and restores the logger's settings afterwards.
extends RefCounted

const Capture := preload("res://lib/capture.gd")

const TIMESTAMP_PATTERN := "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"

var capture: Capture
var failures: PackedStringArray = []


func check(ok: bool, what: String) -> void:
	if not ok:
		failures.append(what)


## Strict: a value of another type fails too (1 is not 1.0, &"a" is not "a").
func check_eq(actual: Variant, expected: Variant, what: String) -> void:
	if typeof(actual) != typeof(expected) or actual != expected:
		failures.append("%s: got %s, expected %s" % [what, var_to_str(actual),
				var_to_str(expected)])


## Captured errors and warnings whose text contains `text`.
func errors_with(text: String) -> Array:
	return capture.errors().filter(func(e: Dictionary) -> bool: return text in e.text)


## Points the logger at an empty file of this test's own (buffered records go
## to the previous file first) and returns its path.
func use_log_file(name: String) -> String:
	var path := "user://%s.jsonl" % name
	Log.drain()
	if FileAccess.file_exists(path):
		DirAccess.remove_absolute(path)
	Log.set_log_path(path)
	return path


## Drains the buffer, then parses every line of the file; a line that isn't
## one JSON object, or a last line without a line feed, fails the test.
func read_records(path: String) -> Array[Dictionary]:
	Log.drain()
	var records: Array[Dictionary] = []
	var text := FileAccess.get_file_as_string(path)
	if text.is_empty():
		return records
	check(text.ends_with("\n"), "%s ends with a line feed" % path)
	var json := JSON.new()
	for line in text.trim_suffix("\n").split("\n"):
		if json.parse(line) == OK and json.data is Dictionary:
			records.append(json.data)
		else:
			failures.append("not a JSON object in %s: %s" % [path, line.c_escape()])
	return records


func field(records: Array[Dictionary], key: String) -> Array:
	return records.map(func(r: Dictionary) -> Variant: return r.get(key))
