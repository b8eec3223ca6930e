@tool
extends RefCounted
## The records of one running game instance, as its debugger messages bring
## them: message "sorvic_logger:records" with data
## [first_sequence: int, lines: PackedByteArray, first_offset: int], `lines`
## being UTF-8 JSON lines as the log file holds them (a "source" member says
## where a script made the record), each with its line feed. A record too long
## for one message goes on in the next: a message's last line may lack its line
## feed, and `first_offset` is where in record `first_sequence` its bytes begin.
## A game numbers its records from 0; records that never arrived whole (the
## engine's bounded debugger queue dropped their messages) are counted in `dropped`.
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
## The sequence number of the record the next bytes belong to.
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

## How many bytes of record `next_sequence` came already; its start, kept
## until its line feed comes; and whether its start was lost, so that the rest
## of it is passed over.
var _next_offset := 0
var _partial := PackedByteArray()
var _passing_over := false
## Lines of the messages not parsed yet, and how far into the first; when
## each arrived (engine ticks).
var _pending: Array[PackedStringArray] = []
var _pending_at := 0
var _arrived_msec := PackedInt64Array()


## A new run of the instance: the records of the last one go.
func start() -> void:
	clear()
	next_sequence = 0
	_next_offset = 0
	_partial.clear()
	_passing_over = false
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
	if (data.size() != 3 or typeof(data[0]) != TYPE_INT or typeof(data[1]) != TYPE_PACKED_BYTE_ARRAY
			or typeof(data[2]) != TYPE_INT):
		records.reject_line("not a records message", _shown(data))
		return
	var first: int = data[0]
	var bytes: PackedByteArray = data[1]
	var offset: int = data[2]
	if first < next_sequence or (first == next_sequence and offset < _next_offset):
		records.reject_line("a records message out of order", _shown([first, bytes.size(), offset]))
		return
	if first != next_sequence or offset != _next_offset:
		# Messages were lost: the records between, and one whose start is gone.
		dropped += first - next_sequence + (1 if offset > 0 else 0)
		_partial.clear()
		_passing_over = offset > 0
	var last_break := bytes.rfind(10)
	var breaks := bytes.count(10) if last_break >= 0 else 0
	next_sequence = first + breaks
	_next_offset = bytes.size() - last_break - 1 if last_break >= 0 else offset + bytes.size()
	var from := 0
	if _passing_over:
		from = bytes.find(10) + 1
		if from == 0:
			return
		_passing_over = false
	if last_break < from:
		_partial.append_array(bytes.slice(from))
		return
	# The first line here is record `first`, or the one after it when its start was passed over.
	var first_line_sequence := first + (1 if from > 0 else 0)
	var whole := _partial
	whole.append_array(bytes.slice(from, last_break))
	_partial = bytes.slice(last_break + 1)
	var lines := whole.get_string_from_utf8().split("\n")
	if first_sequence < 0:
		first_text = lines[0]
		first_sequence = first_line_sequence
	_pending.append(lines)
	_arrived_msec.append(Time.get_ticks_msec())


func has_pending() -> bool:
	return not _pending.is_empty()


## Parses queued records for about `max_usec` (all of them when negative).
## Returns how many records it added.
func read_pending(max_usec := -1) -> int:
	var start := Time.get_ticks_usec()
	var before := records.size()
	while not _pending.is_empty():
		var lines := _pending[0]
		var end := lines.size()
		# Some at a time, so that the clock is not read for each record.
		if max_usec >= 0:
			end = mini(end, _pending_at + CHECK_EVERY)
		for i in range(_pending_at, end):
			records.add_line(lines[i])
		_pending_at = end
		if _pending_at >= lines.size():
			_pending.pop_front()
			_arrived_msec.remove_at(0)
			_pending_at = 0
		if max_usec >= 0 and Time.get_ticks_usec() - start >= max_usec:
			break
	return records.size() - before


static func _shown(value: Variant) -> String:
	return var_to_str(value).left(LogRecords.SHOWN_RAW_CHARS * 2)


## Records that arrived and are not parsed yet.
func pending_count() -> int:
	var count := -_pending_at
	for lines in _pending:
		count += lines.size()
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
		notes.append("the view is %d %s (%.1f s) behind" % [waiting,
				"record" if waiting == 1 else "records", pending_msec() / 1000.0])
	return "%s (%s): %s" % [name_text(), state_text(), ", ".join(notes)]


func tooltip_text() -> String:
	var where := (ProjectSettings.globalize_path(file) if not file.is_empty()
			else "its log file is not found on this machine (yet)")
	return "The records of the game's instance %d, as it sends them: %s." % [instance, where]


## "N records did not arrive", or "" when all did.
func dropped_text() -> String:
	if dropped == 0:
		return ""
	return "%d %s not arrive (the debugger's message queue was full)" % [dropped,
			"record did" if dropped == 1 else "records did"]
