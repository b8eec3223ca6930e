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

var records := LogRecords.new()
## Records the game made that never arrived.
var dropped := 0
## The sequence number the next record should have.
var next_sequence := 0
## Whether the instance is running.
var active := false

## Entry arrays of the messages not parsed yet, and how far into the first.
var _pending: Array[Array] = []
var _pending_at := 0


## A new run of the instance: the records of the last one go.
func start() -> void:
	clear()
	next_sequence = 0
	active = true


func stop() -> void:
	active = false


## Forgets the records so far; those still coming are counted on.
func clear() -> void:
	records.clear()
	dropped = 0
	_pending.clear()
	_pending_at = 0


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
		_pending.append(entries)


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


## "N records did not arrive", or "" when all did.
func dropped_text() -> String:
	if dropped == 0:
		return ""
	return "%d %s not arrive (the debugger's message queue was full)" % [dropped, "record did" if dropped == 1 else "records did"]
