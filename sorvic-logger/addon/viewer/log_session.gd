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

var records := LogRecords.new()
## Records the game made that never arrived.
var dropped := 0
## The sequence number of the record the next bytes belong to.
var next_sequence := 0
## Whether the instance is running.
var active := false

## How many bytes of record `next_sequence` came already; its start, kept
## until its line feed comes; and whether its start was lost, so that the rest
## of it is passed over.
var _next_offset := 0
var _partial := PackedByteArray()
var _passing_over := false
## Lines of the messages not parsed yet, and how far into the first.
var _pending: Array[PackedStringArray] = []
var _pending_at := 0


## A new run of the instance: the records of the last one go.
func start() -> void:
	clear()
	next_sequence = 0
	_next_offset = 0
	_partial.clear()
	_passing_over = false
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
	var whole := _partial
	whole.append_array(bytes.slice(from, last_break))
	_partial = bytes.slice(last_break + 1)
	_pending.append(whole.get_string_from_utf8().split("\n"))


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
			_pending_at = 0
		if max_usec >= 0 and Time.get_ticks_usec() - start >= max_usec:
			break
	return records.size() - before


static func _shown(value: Variant) -> String:
	return var_to_str(value).left(LogRecords.SHOWN_RAW_CHARS * 2)


## "N records did not arrive", or "" when all did.
func dropped_text() -> String:
	if dropped == 0:
		return ""
	return "%d %s not arrive (the debugger's message queue was full)" % [dropped, "record did" if dropped == 1 else "records did"]
