@tool
extends RefCounted
## The upkeep of live sessions: their records read within a frame's budget,
## and the log file of a session's game, when it is on this machine: found
## among the instance files of the log path as the file that holds the
## session's first record (the live text of a record is its line in the file),
## with the process id the instance's claim on it names. Once the game
## stopped, the records of that file after the last one that arrived are the
## session's missing end (a Stop kills the game before the debugger sends
## what it still holds). Nothing here needs the editor.

const LogFiles := preload("log_files.gd")
const LogNames := preload("log_names.gd")
const LogSession := preload("log_session.gd")
const LogSource := preload("log_source.gd")

## How much of a file's end is looked at for a session's first record.
const SEARCHED_BYTES := 8 << 20
## Looks made at a stopped session's file: the game's last batch may reach it
## a little after the Stop. One look every LOOK_TICKS ticks of the caller's.
const COMPLETING_LOOKS := 6
const LOOK_TICKS := 4
## Looks for a running session's file before it waits for the Stop: a game on
## another machine has none here, and each look reads the files' ends.
const RUNNING_LOOKS := 30
const LINE_FEED := 10
## How the live channel adds where a script made a record: the last member.
const SOURCE_MEMBER := ",\"" + LogNames.SOURCE_MEMBER + "\":"


## Parses the waiting records of `sessions` for about `max_usec` in all,
## beginning with the one at `first` (modulo their count): callers move it
## on, so that each session has its turn to go first. Returns those that took records.
static func read_all(sessions: Array[LogSession], first: int, max_usec: int) -> Array[LogSession]:
	var start := Time.get_ticks_usec()
	var read: Array[LogSession] = []
	for n in sessions.size():
		var live := sessions[(first + n) % sessions.size()]
		var left := max_usec - (Time.get_ticks_usec() - start)
		if live.has_pending() and left > 0 and live.read_pending(left) > 0:
			read.append(live)
	return read


## Finds the files of running sessions among those of `log_path`, and
## completes stopped ones from theirs. Returns the sessions whose name or
## records changed.
static func look_after(sessions: Array[LogSession], log_path: String) -> Array[LogSession]:
	var changed: Array[LogSession] = []
	var taken := PackedStringArray()
	for live in sessions:
		if not live.previous and not live.file.is_empty():
			taken.append(live.file)
	for live in sessions:
		var looking := live.completing > 0 or (live.active and live.file_looks < RUNNING_LOOKS)
		if looking and live.file.is_empty() and live.first_sequence >= 0:
			live.file_looks += 1
			if identify(live, log_path, taken):
				taken.append(live.file)
				changed.append(live)
		if live.completing <= 0:
			continue
		live.completing -= 1
		# What arrived is read first, so that the file adds only what never did.
		live.read_pending()
		if complete(live) > 0 and not (live in changed):
			changed.append(live)
	return changed


## Finds the file of `session` among the current instance files of
## `log_path` but those in `taken` (other sessions'); true when it is found.
static func identify(session: LogSession, log_path: String, taken: PackedStringArray) -> bool:
	if session.first_sequence < 0 or log_path.is_empty():
		return false
	for file in LogFiles.files_of(log_path):
		var numbers := LogFiles.numbers_of(file.get_file(), log_path.get_file())
		if (file in taken or numbers.is_empty() or numbers[1] != 0
				or numbers[0] == LogFiles.EDITOR_INSTANCE):
			continue
		if _lines_after_first(session, file) != null:
			session.file = file
			session.pid = claim_pid(file)
			return true
	return false


## The process id the claim on `file` names, or 0 when there is none.
static func claim_pid(file: String) -> int:
	var pid_path := file + LogNames.CLAIM_SUFFIX + LogNames.PID_FILE
	var text := FileAccess.get_file_as_string(pid_path) if FileAccess.file_exists(pid_path) else ""
	return text.to_int() if text.is_valid_int() else 0


## Takes from the session's file the records after the last that arrived.
## Returns how many, or -1 when the file is not known or does not hold the
## session's records.
static func complete(session: LogSession) -> int:
	if session.file.is_empty():
		return -1
	var lines: Variant = _lines_after_first(session, session.file)
	if lines == null:
		return -1
	var have := session.next_sequence - session.first_sequence
	var added := 0
	for line: PackedByteArray in (lines as Array).slice(have):
		session.records.add_line(line.get_string_from_utf8())
		added += 1
	session.next_sequence += added
	session.from_file += added
	return added


## The complete lines of `file` from the session's first record on (as bytes),
## or null when the file does not hold it.
static func _lines_after_first(session: LogSession, file: String) -> Variant:
	var handle := LogSource.open_shared(file)
	if handle == null:
		return null
	var start := maxi(0, handle.get_length() - SEARCHED_BYTES)
	handle.seek(start)
	var bytes := handle.get_buffer(handle.get_length() - start)
	# One character per byte, silently, so that a character's place is its byte's.
	var text := bytes.get_string_from_ascii()
	var at := -1
	for wanted in _file_forms(session.first_text):
		# Its first place: a record made again in the same millisecond is the same text.
		if start == 0 and text.begins_with(wanted + "\n"):
			at = 0
			break
		at = text.find("\n" + wanted + "\n")
		if at >= 0:
			at += 1
			break
	if at < 0:
		return null
	var lines := []
	while at < bytes.size():
		var end := bytes.find(LINE_FEED, at)
		if end < 0:
			break # the last line is not finished
		lines.append(bytes.slice(at, end))
		at = end + 1
	return lines


## The texts a live record may have in the file, as ASCII-per-byte text: the
## line itself, and the line without the "source" member the live channel adds
## last when the file's records don't carry it.
static func _file_forms(live_text: String) -> PackedStringArray:
	var forms := PackedStringArray([live_text.to_utf8_buffer().get_string_from_ascii()])
	var source_at := live_text.rfind(SOURCE_MEMBER)
	if source_at > 0 and live_text.ends_with("}}"):
		forms.append((live_text.left(source_at) + "}").to_utf8_buffer().get_string_from_ascii())
	return forms
