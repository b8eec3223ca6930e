@tool
extends RefCounted
## The records of one running game instance, as its debugger messages bring
## them: message "sorvic_logger:records" with data
## [first_sequence: int, [[json_text, source_file, source_line, source_function], …]].
## A game numbers its records from 0; a gap before `first_sequence` is records
## the engine's bounded debugger queue dropped, counted in `dropped`.
## A message is only queued when it arrives (a flood must not stall the
## editor); read_pending() parses the queue within a time budget.
## Nothing here needs the editor: the debugger plugin only hands messages on.

const LogRecords := preload("log_records.gd")
const LogNames := preload("log_names.gd")

const CAPTURE := LogNames.CAPTURE
const RECORDS_MESSAGE := LogNames.RECORDS_MESSAGE
## Records parsed between two looks at the clock.
const CHECK_EVERY := 64
## Records waiting to be shown longer than this are told as a lag.
const LAG_TOLD_MSEC := 500

var records := LogRecords.new()
## Records the game made that never arrived.
var dropped := 0
## The sequence number the next record should have.
var next_sequence := 0
## Whether the instance is running.
var active := false
## Whether it is stopped at a debugger break.
var breaked := false
## From an earlier run of the game, kept until the user forgets it.
var previous := false
## The instance's number in its run (1 for the Debugger's Session 1), and
## the time of day it started.
var instance := 1
var started := ""
## The file the game writes its records to and its process id, once found
## (see log_session_file.gd); "" and 0 until then.
var file := ""
var pid := 0
## The text and number of the first record that arrived: where the session's
## records start in its file.
var first_text := ""
var first_sequence := -1
## Records the file held that never arrived live, read from it after the game stopped.
var from_file := 0
## Looks at the file left to make after the game stopped, and looks made for
## the file while it runs (see log_session_file.gd).
var completing := 0
var file_looks := 0

## Entry arrays of the messages not parsed yet, and how far into the first;
## when each arrived (engine ticks).
var _pending: Array[Array] = []
var _pending_at := 0
var _arrived_msec := PackedInt64Array()


## A new run of the instance: the records of the last one go.
func start() -> void:
	clear()
	next_sequence = 0
	first_text = ""
	first_sequence = -1
	file = ""
	pid = 0
	from_file = 0
	file_looks = 0
	started = Time.get_time_string_from_system()
	active = true


func stop() -> void:
	active = false
	breaked = false


## Forgets the records so far; those still coming are counted on.
func clear() -> void:
	records.clear()
	dropped = 0
	_pending.clear()
	_pending_at = 0
	_arrived_msec.clear()


## Takes the data of one records message into the queue; a message of
## another shape is one line that was not a record.
func take(data: Array) -> void:
	if data.size() != 2 or typeof(data[0]) != TYPE_INT or typeof(data[1]) != TYPE_ARRAY:
		records.reject_line("not a records message", _shown(data))
		return
	var first: int = data[0]
	var entries: Array = data[1]
	if first > next_sequence:
		dropped += first - next_sequence
	next_sequence = maxi(next_sequence, first + entries.size())
	if not entries.is_empty():
		if first_sequence < 0 and _is_entry(entries[0]):
			first_text = entries[0][0]
			first_sequence = first
		_pending.append(entries)
		_arrived_msec.append(Time.get_ticks_msec())


func has_pending() -> bool:
	return not _pending.is_empty()


## Parses queued records for about `max_usec` (all of them when negative).
## Returns how many records it added.
func read_pending(max_usec := -1) -> int:
	var start := Time.get_ticks_usec()
	var before := records.size()
	while not _pending.is_empty():
		var entries := _pending[0]
		var end := entries.size()
		# Some at a time, so that the clock is not read for each record.
		if max_usec >= 0:
			end = mini(end, _pending_at + CHECK_EVERY)
		for i in range(_pending_at, end):
			_take_entry(entries[i])
		_pending_at = end
		if _pending_at >= entries.size():
			_pending.pop_front()
			_arrived_msec.remove_at(0)
			_pending_at = 0
		if max_usec >= 0 and Time.get_ticks_usec() - start >= max_usec:
			break
	return records.size() - before


func _take_entry(entry: Variant) -> void:
	if not _is_entry(entry):
		records.reject_line("not a [json_text, source_file, source_line, source_function] entry", _shown(entry))
		return
	var fields: Array = entry
	records.add_line(fields[0], fields[1], fields[2], fields[3])


static func _is_entry(entry: Variant) -> bool:
	if typeof(entry) != TYPE_ARRAY:
		return false
	var fields: Array = entry
	return (fields.size() == 4 and typeof(fields[0]) == TYPE_STRING and typeof(fields[1]) == TYPE_STRING
			and typeof(fields[2]) == TYPE_INT and typeof(fields[3]) == TYPE_STRING)


static func _shown(value: Variant) -> String:
	return var_to_str(value).left(LogRecords.SHOWN_RAW_CHARS * 2)


## Records that arrived and are not parsed yet.
func pending_count() -> int:
	var count := -_pending_at
	for entries in _pending:
		count += entries.size()
	return count


## How long the oldest record not parsed yet has waited, in milliseconds (0 when none waits).
func pending_msec() -> int:
	return Time.get_ticks_msec() - _arrived_msec[0] if not _arrived_msec.is_empty() else 0


## "Instance 1 · pid 4242 · game.jsonl · 14:02:11": which game this is.
func name_text() -> String:
	var parts := PackedStringArray(["Instance %d" % instance])
	if pid > 0:
		parts.append("pid %d" % pid)
	if not file.is_empty():
		parts.append(file.get_file())
	if not started.is_empty():
		parts.append(started)
	return " · ".join(parts)


## "running", "at a break", "stopped" or "previous run": where the game is.
func state_text() -> String:
	if active:
		return "at a break" if breaked else "running"
	return "previous run" if previous else "stopped"


## The status line of the session with `summary` (what the filters show):
## which game, where it is, what it lacks and how far the view is behind.
func status_text(summary: String) -> String:
	var notes := PackedStringArray([summary])
	if not dropped_text().is_empty():
		notes.append(dropped_text())
	if from_file > 0:
		notes.append("%d read from its file after the Stop" % from_file)
	elif not active and completing == 0 and file.is_empty() and first_sequence >= 0:
		notes.append("its file is not on this machine: records of its last moments may be missing")
	var waiting := pending_count()
	if waiting > 0 and pending_msec() >= LAG_TOLD_MSEC:
		notes.append("the view is %d %s (%.1f s) behind" % [waiting, "record" if waiting == 1 else "records", pending_msec() / 1000.0])
	return "%s (%s): %s" % [name_text(), state_text(), ", ".join(notes)]


func tooltip_text() -> String:
	var where := ProjectSettings.globalize_path(file) if not file.is_empty() else "its log file is not found on this machine (yet)"
	return "The records of the game's instance %d, as it sends them: %s." % [instance, where]


## "N records did not arrive", or "" when all did.
func dropped_text() -> String:
	if dropped == 0:
		return ""
	return "%d %s not arrive (the debugger's message queue was full)" % [dropped, "record did" if dropped == 1 else "records did"]
