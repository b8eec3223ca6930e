@tool
extends EditorDebuggerPlugin
## Takes the records a game run from this editor sends over the debugger: a
## LogSession for each run of each of the Debugger's sessions (one per
## running instance: Session 1 is the instance 1). `sessions` keeps them in
## the order they started; those of earlier runs stay, marked previous, as the
## Debugger keeps its tabs, until forget_previous().
## Signals name a session by its index in `sessions`.

signal session_started(index: int)
signal session_stopped(index: int)
## A break, or going on from one.
signal session_changed(index: int)
signal records_arrived(index: int)

const LogSession := preload("log_session.gd")

var sessions: Array[LogSession] = []
## The session of each Debugger session's current run, by Debugger session id.
var _live: Dictionary[int, LogSession] = {}


func _has_capture(capture: String) -> bool:
	return capture == LogSession.CAPTURE


func _capture(message: String, data: Array, session_id: int) -> bool:
	if message != LogSession.RECORDS_MESSAGE:
		# The engine then warns of an unknown message: a newer game, perhaps.
		return false
	var live := _live_session(session_id)
	live.take(data)
	records_arrived.emit(sessions.find(live))
	return true


func _setup_session(session_id: int) -> void:
	var debugger_session := get_session(session_id)
	debugger_session.started.connect(_on_started.bind(session_id))
	debugger_session.stopped.connect(_on_stopped.bind(session_id))
	debugger_session.breaked.connect(func(_can_debug: bool) -> void: _on_break(session_id, true))
	debugger_session.continued.connect(_on_break.bind(session_id, false))
	if debugger_session.is_active():
		_on_started(session_id)


## The session at `index` in `sessions`.
func session(index: int) -> LogSession:
	return sessions[index]


## Forgets the sessions of earlier runs.
func forget_previous() -> void:
	sessions = sessions.filter(func(s: LogSession) -> bool: return not s.previous)


func _live_session(session_id: int) -> LogSession:
	if not _live.has(session_id):
		_on_started(session_id)
	return _live[session_id]


func _on_started(session_id: int) -> void:
	# A run starts while none runs: the sessions so far are the previous run's.
	if not sessions.any(func(s: LogSession) -> bool: return s.active):
		for earlier in sessions:
			earlier.previous = true
	var live := LogSession.new()
	live.instance = session_id + 1
	live.start()
	_live[session_id] = live
	sessions.append(live)
	session_started.emit(sessions.size() - 1)


func _on_stopped(session_id: int) -> void:
	if not _live.has(session_id):
		return
	_live[session_id].stop()
	session_stopped.emit(sessions.find(_live[session_id]))


func _on_break(session_id: int, at_break: bool) -> void:
	if _live.has(session_id):
		_live[session_id].breaked = at_break
		session_changed.emit(sessions.find(_live[session_id]))
