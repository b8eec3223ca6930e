@tool
extends EditorDebuggerPlugin
## Takes the records a game run from this editor sends over the debugger, one
## LogSession for each of the Debugger's sessions (one per running instance:
## Session 1 is index 0). A session keeps its records after the game stopped,
## until that session's next run.

signal session_started(session_id: int)
signal session_stopped(session_id: int)
signal records_arrived(session_id: int)

const LogSession := preload("log_session.gd")

## LogSession by session index.
var sessions: Dictionary[int, LogSession] = {}


func _has_capture(capture: String) -> bool:
	return capture == LogSession.CAPTURE


func _capture(message: String, data: Array, session_id: int) -> bool:
	if message != LogSession.RECORDS_MESSAGE:
		# The engine then warns of an unknown message: a newer game, perhaps.
		return false
	session(session_id).take(data)
	records_arrived.emit(session_id)
	return true


func _setup_session(session_id: int) -> void:
	var debugger_session := get_session(session_id)
	debugger_session.started.connect(_on_started.bind(session_id))
	debugger_session.stopped.connect(_on_stopped.bind(session_id))
	if debugger_session.is_active():
		_on_started(session_id)


## The session of index `session_id`, made when first asked for.
func session(session_id: int) -> LogSession:
	if not sessions.has(session_id):
		sessions[session_id] = LogSession.new()
	return sessions[session_id]


func _on_started(session_id: int) -> void:
	session(session_id).start()
	session_started.emit(session_id)


func _on_stopped(session_id: int) -> void:
	session(session_id).stop()
	session_stopped.emit(session_id)
