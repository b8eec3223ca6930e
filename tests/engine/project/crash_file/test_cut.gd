## The file cut to nothing (truncate, logrotate's copytruncate) right before
## the crash: the buffered records start the file.
extends "res://crash_file/file_change.gd"


func change(path: String) -> void:
	FileAccess.open(path, FileAccess.WRITE).close()
