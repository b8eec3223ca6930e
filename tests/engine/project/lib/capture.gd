## Receives what the engine prints and reports (registered with OS.add_logger),
## so tests can look at console lines, warnings and errors.
## The engine calls it from any thread that prints, hence the mutex.
extends Logger

var _lock := Mutex.new()
var _lines: PackedStringArray = []
var _errors: Array[Dictionary] = []


func _log_message(message: String, _error: bool) -> void:
	_lock.lock()
	_lines.append(message.trim_suffix("\n"))
	_lock.unlock()


func _log_error(function: String, file: String, line: int, code: String, rationale: String,
		_editor_notify: bool, error_type: int, _script_backtraces: Array[ScriptBacktrace]) -> void:
	_lock.lock()
	_errors.append({
		"text": code if rationale.is_empty() else "%s: %s" % [code, rationale],
		"type": error_type,
		"where": "%s (%s:%d)" % [function, file, line],
	})
	_lock.unlock()


func clear() -> void:
	_lock.lock()
	_lines.clear()
	_errors.clear()
	_lock.unlock()


## Printed lines, without their line feed.
func lines() -> PackedStringArray:
	_lock.lock()
	var copy := _lines.duplicate()
	_lock.unlock()
	return copy


## Errors and warnings: {text, type (Logger.ErrorType), where}.
func errors() -> Array[Dictionary]:
	_lock.lock()
	var copy := _errors.duplicate()
	_lock.unlock()
	return copy
