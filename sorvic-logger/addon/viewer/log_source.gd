@tool
extends RefCounted
## Reads a log file into a LogRecords a piece at a time, and follows it: each
## poll reads only the bytes added since the last one; a file that shrank or
## whose first bytes changed (replaced, rotated) is read again from its start;
## a last line without its line feed waits for it.
## Reading never prints to the engine's output, whatever the file holds.
## Where the process has the engine's save-and-swap on (the editor's "safe
## save"), the engine opens files on Windows for exclusive use, so a file a
## running game holds open could not be read: set `saves_and_swaps` then, and
## each open is made with it off for that moment (on the main thread only).

const LogRecords := preload("log_records.gd")

## A longer line is counted as a bad line without being parsed or kept.
const MAX_LINE_BYTES := 1 << 20
## How much one poll reads at most, so that a caller can spread a big file over frames.
const CHUNK_BYTES := 1 << 18
## This much of the file's start tells whether it is still the same file.
const HEAD_BYTES := 4096
const LINE_FEED := 10

## Whether this process has save-and-swap on: the engine has a setter for it
## (OS.set_use_file_access_save_and_swap) but no getter, so the owner says.
static var saves_and_swaps := false

var records := LogRecords.new()
var path := ""
## Bytes of the file taken so far (the unfinished last line included).
var offset := 0
## The file's length at the last poll.
var file_length := 0
## Whether the file was missing (or could not be opened) at the last poll.
var missing := false

var _pending := PackedByteArray()
var _head := PackedByteArray()
## Inside a line longer than MAX_LINE_BYTES: its bytes are dropped until its line feed.
var _skipping := false
var _skipped_start := ""
var _non_ascii := RegEx.create_from_string(r"[^\x{00}-\x{7f}]")
## Every well-formed multi-byte UTF-8 sequence, read as one character per byte.
var _utf8_sequence := RegEx.create_from_string(
		r"[\x{c2}-\x{df}][\x{80}-\x{bf}]|\x{e0}[\x{a0}-\x{bf}][\x{80}-\x{bf}]"
		+ r"|[\x{e1}-\x{ec}\x{ee}\x{ef}][\x{80}-\x{bf}]{2}|\x{ed}[\x{80}-\x{9f}][\x{80}-\x{bf}]"
		+ r"|\x{f0}[\x{90}-\x{bf}][\x{80}-\x{bf}]{2}|[\x{f1}-\x{f3}][\x{80}-\x{bf}]{3}"
		+ r"|\x{f4}[\x{80}-\x{8f}][\x{80}-\x{bf}]{2}")


## Starts over with another file (or the same one from its start).
func open(new_path: String) -> void:
	path = new_path
	restart()


func restart() -> void:
	records.clear()
	offset = 0
	file_length = 0
	_pending.clear()
	_head.clear()
	_skipping = false
	_skipped_start = ""


## Reads at most `max_bytes` new bytes. Returns true while more is waiting.
func poll(max_bytes := CHUNK_BYTES) -> bool:
	var file := open_shared(path)
	if file == null:
		_lost()
		return false
	missing = false
	file_length = file.get_length()
	if file_length < offset or not _same_head(file):
		restart()
		file_length = file.get_length()
	if file_length == offset:
		return false
	file.seek(offset)
	var bytes := file.get_buffer(mini(max_bytes, file_length - offset))
	if bytes.is_empty():
		return false
	if _head.size() < HEAD_BYTES:
		_head.append_array(bytes.slice(0, HEAD_BYTES - _head.size()))
	offset += bytes.size()
	_take(bytes)
	return offset < file_length


## Opens `path` to read without keeping others from writing it, or returns
## null (quietly) when it is missing or can't be opened.
static func open_shared(file_path: String) -> FileAccess:
	if file_path.is_empty():
		return null
	if saves_and_swaps:
		OS.set_use_file_access_save_and_swap(false)
	# file_exists() opens the file too: both inside the window.
	var file := (FileAccess.open(file_path, FileAccess.READ) if FileAccess.file_exists(file_path)
			else null)
	if saves_and_swaps:
		OS.set_use_file_access_save_and_swap(true)
	return file


## Reads the whole file as it is now.
func read_all() -> void:
	while poll():
		pass


## Whether the file ends in an unfinished line (no line feed yet).
func has_unfinished_line() -> bool:
	return _skipping or not _pending.is_empty()


func _lost() -> void:
	if offset > 0 or records.line_count > 0:
		restart()
	missing = true
	file_length = 0


func _same_head(file: FileAccess) -> bool:
	if _head.is_empty():
		return true
	file.seek(0)
	return file.get_buffer(_head.size()) == _head


func _take(bytes: PackedByteArray) -> void:
	var start := 0
	if _skipping:
		start = bytes.find(LINE_FEED) + 1
		if start == 0:
			return
		records.reject_line("longer than %d bytes" % MAX_LINE_BYTES, _skipped_start)
		_skipping = false
	var end := bytes.rfind(LINE_FEED) + 1
	if end <= start:
		_pending.append_array(bytes.slice(start))
	else:
		var complete := _pending + bytes.slice(start, end)
		_pending = bytes.slice(end)
		_take_lines(complete)
	if _pending.size() > MAX_LINE_BYTES:
		_skipped_start = _shown(_pending.slice(0,
				LogRecords.SHOWN_RAW_CHARS * 2).get_string_from_ascii())
		_pending.clear()
		_skipping = true


## Takes complete lines, `bytes` ending in a line feed.
func _take_lines(bytes: PackedByteArray) -> void:
	# One character per byte, at once and silently; a NUL byte would end it early.
	var text := bytes.get_string_from_ascii()
	if text.length() != bytes.size():
		_take_lines_with_nul(bytes)
		return
	var lines := text.split("\n")
	lines.resize(lines.size() - 1)
	if _non_ascii.search(text) == null:
		for line in lines:
			if line.length() > MAX_LINE_BYTES:
				records.reject_line("longer than %d bytes" % MAX_LINE_BYTES, line)
			else:
				records.add_line(line)
		return
	var at := 0
	for line in lines:
		var length := line.length()
		if length > MAX_LINE_BYTES:
			records.reject_line("longer than %d bytes" % MAX_LINE_BYTES, _shown(line))
		elif _non_ascii.search(line) == null:
			records.add_line(line)
		elif _non_ascii.search(_utf8_sequence.sub(line, "", true)) == null:
			records.add_line(bytes.slice(at, at + length).get_string_from_utf8())
		else:
			records.reject_line("not UTF-8", _shown(line))
		at += length + 1


func _take_lines_with_nul(bytes: PackedByteArray) -> void:
	var start := 0
	while start < bytes.size():
		var end := bytes.find(LINE_FEED, start) + 1
		var line := bytes.slice(start, end)
		if line.has(0):
			var before_nul := line.slice(0, line.find(0)).get_string_from_ascii()
			records.reject_line("holds a NUL byte", _shown(before_nul))
		else:
			_take_lines(line)
		start = end


## Text of a line that is not UTF-8, with U+FFFD for each byte above 127.
func _shown(latin1: String) -> String:
	return _non_ascii.sub(latin1.left(LogRecords.SHOWN_RAW_CHARS + 1), "\uFFFD", true)
