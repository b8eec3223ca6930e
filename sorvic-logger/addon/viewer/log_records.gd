@tool
extends RefCounted
## The records of one log file or one live session, kept column by column so
## that 100 000 of them stay small and filter fast, plus every line that was not
## a record. Lines arrive as text (see log_source.gd and log_session.gd);
## nothing here needs the editor.

const LogNames := preload("log_names.gd")

const LEVEL_NAMES := LogNames.LEVEL_NAMES
## Members every record has, with the JSON type each must be.
const REQUIRED_MEMBERS: Array[Array] = [
	[LogNames.TIMESTAMP_MEMBER, TYPE_STRING],
	[LogNames.TAG_MEMBER, TYPE_STRING],
	[LogNames.LEVEL_MEMBER, TYPE_STRING],
	[LogNames.MESSAGE_MEMBER, TYPE_STRING],
	[LogNames.TICKS_MEMBER, TYPE_FLOAT],
]
const KNOWN_MEMBERS: PackedStringArray = [
	LogNames.TIMESTAMP_MEMBER,
	LogNames.TAG_MEMBER,
	LogNames.LEVEL_MEMBER,
	LogNames.MESSAGE_MEMBER,
	LogNames.TICKS_MEMBER,
	LogNames.ATTACHED_MEMBER,
]
const CONTEXT_MEMBER := LogNames.CONTEXT_MEMBER
## The lowest level whose record brings a context along.
const ERROR_LEVEL := 3
## How much of a bad line is kept to show.
const SHOWN_RAW_CHARS := 160
## Records of several threads reach the file a little out of their ticks'
## order; a smaller step back is not a new run.
const REORDER_MSEC := 1000
## Timestamps have whole seconds: a step back in ticks while the clock moved on
## by more than this is a new run, however small the step.
const CLOCK_STEP_MSEC := 2000

const NO_PAIRS: Dictionary = {}
## The pair an engine error's record holds its script backtrace in.
const BACKTRACE_KEY := LogNames.BACKTRACE_KEY

var timestamps := PackedStringArray()
var ticks := PackedInt64Array()
var levels := PackedByteArray()
var tags := PackedStringArray()
## Index into tag_names for each record; filters compare these.
var tag_ids := PackedInt32Array()
var messages := PackedStringArray()
## The "attached" object of each record (NO_PAIRS when it had none).
var attached: Array[Dictionary] = []
## Lower-case message, tag and pairs as the table shows them, what the text search looks in.
var search_texts := PackedStringArray()
var line_numbers := PackedInt64Array()
## Where a record was made: script path, line and function ("", 0, "" when
## unknown), from a live message or from the record's own "source" member
## {"file", "line", "function"} (the library writes it where a setting asks).
var source_files := PackedStringArray()
var source_lines := PackedInt32Array()
var source_functions := PackedStringArray()
## Index of the first record of each run of the game, in order: a run starts
## where ticks_msec goes back.
var run_starts := PackedInt32Array()
## Members a record had beyond the known ones, by record index (rare).
var extra_members: Dictionary = {}
## 1 for a record of the context written ahead of an error ("context": true).
var contexts := PackedByteArray()
## By the index of an ERROR or FATAL record that has a context: the indices
## of its context records, in order (the context records since the last error).
var error_contexts: Dictionary = {}
## Context records whose error has not come yet (a crash may leave them so).
var open_contexts := PackedInt32Array()

var tag_names := PackedStringArray()
var tag_counts := PackedInt64Array()
var _tag_index: Dictionary = {}

## {line: int, reason: String, text: String} for each line that was not a record.
var bad_lines: Array[Dictionary] = []
## Every line seen, records and bad lines alike.
var line_count := 0
## Goes up at every clear(), so that a filter knows to start again.
var generation := 0

var _json := JSON.new()
## One frame of a backtrace: "[0] _ready (res://main.gd:12)".
var _frame := RegEx.create_from_string(r"(?m)^\s*\[\d+\] (\S+) \((.+):(\d+)\)\s*$")


func size() -> int:
	return levels.size()


func clear() -> void:
	timestamps.clear()
	ticks.clear()
	levels.clear()
	tags.clear()
	tag_ids.clear()
	messages.clear()
	attached.clear()
	search_texts.clear()
	line_numbers.clear()
	source_files.clear()
	source_lines.clear()
	source_functions.clear()
	run_starts.clear()
	extra_members.clear()
	contexts.clear()
	error_contexts.clear()
	open_contexts.clear()
	tag_names.clear()
	tag_counts.clear()
	_tag_index.clear()
	bad_lines.clear()
	line_count = 0
	generation += 1


## Takes one complete line (without its line feed) as a record or a bad line,
## with where it was made when that is known.
func add_line(line: String, source_file := "", source_line := 0, source_function := "") -> void:
	line_count += 1
	if line.strip_edges().is_empty():
		_bad("empty line", line)
		return
	if _json.parse(line) != OK:
		_bad("not JSON", line)
		return
	var data: Variant = _json.data
	if not data is Dictionary:
		_bad("not a JSON object", line)
		return
	var record: Dictionary = data
	var timestamp: Variant = record.get(LogNames.TIMESTAMP_MEMBER)
	var tag: Variant = record.get(LogNames.TAG_MEMBER)
	var level_name: Variant = record.get(LogNames.LEVEL_MEMBER)
	var message: Variant = record.get(LogNames.MESSAGE_MEMBER)
	var tick: Variant = record.get(LogNames.TICKS_MEMBER)
	if (typeof(timestamp) != TYPE_STRING or typeof(tag) != TYPE_STRING
			or typeof(level_name) != TYPE_STRING
			or typeof(message) != TYPE_STRING or typeof(tick) != TYPE_FLOAT):
		_bad(_member_fault(record), line)
		return
	var level := LEVEL_NAMES.find(level_name)
	if level < 0:
		_bad("unknown level \"%s\"" % level_name, line)
		return
	if tick < 0.0 or tick != floorf(tick):
		_bad("\"%s\" is not a whole number" % LogNames.TICKS_MEMBER, line)
		return
	var pairs: Dictionary = NO_PAIRS
	if record.has(LogNames.ATTACHED_MEMBER):
		var value: Variant = record[LogNames.ATTACHED_MEMBER]
		if not value is Dictionary:
			_bad("\"%s\" is not an object" % LogNames.ATTACHED_MEMBER, line)
			return
		pairs = value
		for pair_value: Variant in pairs.values():
			if typeof(pair_value) != TYPE_STRING:
				_bad("\"%s\" holds a value that is not a string" % LogNames.ATTACHED_MEMBER, line)
				return
	var tag_id: int = _tag_index.get(tag, -1)
	if tag_id < 0:
		tag_id = tag_names.size()
		_tag_index[tag] = tag_id
		tag_names.append(tag)
		tag_counts.append(0)
	tag_counts[tag_id] += 1

	# A "context" that is not true is not the mark: it stays an extra member.
	var is_context: bool = (typeof(record.get(CONTEXT_MEMBER)) == TYPE_BOOL
			and record[CONTEXT_MEMBER])
	var known := (REQUIRED_MEMBERS.size() + int(record.has(LogNames.ATTACHED_MEMBER))
			+ int(is_context))
	if record.size() > known:
		var extra := {}
		for key: String in record:
			if not (key in KNOWN_MEMBERS) and not (is_context and key == CONTEXT_MEMBER):
				extra[key] = record[key]
		extra_members[levels.size()] = extra
	if is_context:
		open_contexts.append(levels.size())
	elif level >= ERROR_LEVEL and not open_contexts.is_empty():
		error_contexts[levels.size()] = open_contexts.duplicate()
		open_contexts.clear()
	contexts.append(int(is_context))

	if _starts_run(timestamp, int(tick)):
		run_starts.append(levels.size())
	timestamps.append(timestamp)
	ticks.append(int(tick))
	levels.append(level)
	tags.append(tag)
	tag_ids.append(tag_id)
	messages.append(message)
	attached.append(pairs)
	line_numbers.append(line_count)
	var source: Variant = record.get(LogNames.SOURCE_MEMBER)
	if source_file.is_empty() and source is Dictionary and _is_source(source):
		source_file = source[LogNames.SOURCE_FILE_MEMBER]
		source_line = int(source[LogNames.SOURCE_LINE_MEMBER])
		source_function = source[LogNames.SOURCE_FUNCTION_MEMBER]
	source_files.append(source_file)
	source_lines.append(source_line)
	source_functions.append(source_function)
	if pairs.is_empty():
		search_texts.append((message + "\n" + tag).to_lower())
	else:
		search_texts.append((message + "\n" + tag + "\n"
				+ attached_text(attached.size() - 1)).to_lower())


static func _is_source(source: Dictionary) -> bool:
	return (typeof(source.get(LogNames.SOURCE_FILE_MEMBER)) == TYPE_STRING
			and typeof(source.get(LogNames.SOURCE_LINE_MEMBER)) == TYPE_FLOAT
			and typeof(source.get(LogNames.SOURCE_FUNCTION_MEMBER)) == TYPE_STRING)


func _starts_run(timestamp: String, tick: int) -> bool:
	var count := levels.size()
	if count == 0:
		return true
	var back := ticks[count - 1] - tick
	if back <= 0:
		return false
	if back > REORDER_MSEC:
		return true
	var clock_moved := (Time.get_unix_time_from_datetime_string(timestamp)
			- Time.get_unix_time_from_datetime_string(timestamps[count - 1])) * 1000
	return clock_moved > CLOCK_STEP_MSEC


## The run record `index` belongs to.
func run_of(index: int) -> int:
	return run_starts.bsearch(index, false) - 1


## The records of run `run` as [first, end).
func run_range(run: int) -> Vector2i:
	var end := run_starts[run + 1] if run + 1 < run_starts.size() else size()
	return Vector2i(run_starts[run], end)


## Which required member is missing or of the wrong type.
func _member_fault(record: Dictionary) -> String:
	for member: Array in REQUIRED_MEMBERS:
		if not record.has(member[0]):
			return "no \"%s\"" % member[0]
		if typeof(record[member[0]]) != member[1]:
			return "\"%s\" is not a %s" % [member[0],
					"number" if member[1] == TYPE_FLOAT else "string"]
	return ""


## Counts a line that could not even be read as text (too long, not UTF-8).
func reject_line(reason: String, raw: String) -> void:
	line_count += 1
	_bad(reason, raw)


func _bad(reason: String, raw: String) -> void:
	var shown := raw if raw.length() <= SHOWN_RAW_CHARS else raw.left(SHOWN_RAW_CHARS) + "…"
	# Shown on one line of a list: the control characters a line may hold made visible.
	bad_lines.append({"line": line_count, "reason": reason,
			"text": shown.replace("\t", "\\t").replace("\r", "\\r")})


## The lines that were not records, "line 5: not JSON:
## text", one to a line, the first `limit` of them.
func bad_lines_text(limit: int) -> String:
	var lines := PackedStringArray()
	for i in mini(bad_lines.size(), limit):
		lines.append("line %d: %s: %s" % [bad_lines[i].line, bad_lines[i].reason,
				bad_lines[i].text])
	if bad_lines.size() > limit:
		lines.append("… and %d more" % (bad_lines.size() - limit))
	return "\n".join(lines)


## The attached pairs of record `index` as "key=value, …", in the file's order.
func attached_text(index: int) -> String:
	var pairs := attached[index]
	if pairs.is_empty():
		return ""
	var parts := PackedStringArray()
	for key: String in pairs:
		parts.append("%s=%s" % [key, pairs[key]])
	return ", ".join(parts)


## Record `index` with its members in the order the library writes them.
func record(index: int) -> Dictionary:
	var result := {
		LogNames.TIMESTAMP_MEMBER: timestamps[index],
		LogNames.TAG_MEMBER: tags[index],
		LogNames.LEVEL_MEMBER: LEVEL_NAMES[levels[index]],
		LogNames.MESSAGE_MEMBER: messages[index],
		LogNames.TICKS_MEMBER: ticks[index],
	}
	if not attached[index].is_empty():
		result[LogNames.ATTACHED_MEMBER] = attached[index]
	if extra_members.has(index):
		result.merge(extra_members[index])
	if contexts[index] == 1:
		result[CONTEXT_MEMBER] = true
	return result


## The whole record as indented JSON, for reading and copying.
func pretty_text(index: int) -> String:
	return JSON.stringify(record(index), "  ", false)


## The time of day of a timestamp, "09:26:53" of "2025-03-14T09:26:53Z"; any
## other text as it is.
static func short_time(timestamp: String) -> String:
	var t := timestamp.find("T")
	if t < 0:
		return timestamp
	return timestamp.substr(t + 1).trim_suffix("Z")


## Where record `index` was made, "res://main.gd:20 @ _tick()", or "".
func source_text(index: int) -> String:
	var file := source_files[index]
	if file.is_empty():
		return ""
	var text := file if source_lines[index] <= 0 else "%s:%d" % [file, source_lines[index]]
	if not source_functions[index].is_empty():
		text += " @ %s()" % source_functions[index]
	return text


## The script frames of record `index`'s backtrace (its "script_backtrace"
## pair, as the engine formats one), innermost first:
## [{"function", "file", "line"}, …], or [] when it has none.
func backtrace_frames(index: int) -> Array[Dictionary]:
	var frames: Array[Dictionary] = []
	var text: Variant = attached[index].get(BACKTRACE_KEY)
	if text is String:
		for found in _frame.search_all(text):
			frames.append({"function": found.get_string(1), "file": found.get_string(2),
					"line": found.get_string(3).to_int()})
	return frames


## The full date and ticks of record `index`, "2025-03-14 09:26:53 UTC, ticks 15234".
func date_text(index: int) -> String:
	var timestamp := timestamps[index]
	if timestamp.ends_with("Z"):
		timestamp = timestamp.replace("T", " ").trim_suffix("Z") + " UTC"
	return "%s, ticks %d" % [timestamp, ticks[index]]


func tag_count(tag: String) -> int:
	var id: int = _tag_index.get(tag, -1)
	return 0 if id < 0 else tag_counts[id]


func tag_id(tag: String) -> int:
	return _tag_index.get(tag, -1)
