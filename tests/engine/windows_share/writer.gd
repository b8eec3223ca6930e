## A game as the library writes its log: the file opened once and held open,
## batches appended and flushed, save-and-swap off. Waits for the reader
## between batches (flag files beside the log) and closes the file at the end.
##   godot --headless --path <project> -s res://writer.gd
extends SceneTree

const Flags := preload("res://flags.gd")


func _initialize() -> void:
	var ok := _run()
	printerr("writer: %s" % ("done" if ok else "FAILED"))
	quit(0 if ok else 1)


func _run() -> bool:
	Flags.clear()
	var file := FileAccess.open(Flags.LOG_PATH, FileAccess.WRITE_READ)
	if file == null:
		printerr("writer: can't open the log: %s" % error_string(FileAccess.get_open_error()))
		return false
	for i in Flags.FIRST_BATCH:
		file.store_line(Flags.record(i))
	file.flush()
	Flags.raise(Flags.WRITTEN)
	if not Flags.wait_for(Flags.READ):
		return false
	for i in range(Flags.FIRST_BATCH, Flags.FIRST_BATCH + Flags.SECOND_BATCH):
		file.store_line(Flags.record(i))
	file.flush()
	Flags.raise(Flags.APPENDED)
	var done := Flags.wait_for(Flags.DONE)
	file.close()
	return done
