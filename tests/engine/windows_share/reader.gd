## The panel's reader with the editor's safe save on (save-and-swap, so that
## the engine opens files for exclusive use on Windows) reads and follows the
## log the writer holds open. Prints "N passed, N failed".
##   godot --headless --path <project> -s res://reader.gd
extends SceneTree

const Flags := preload("res://flags.gd")
const LogSource := preload("res://viewer/log_source.gd")

var _passed := 0
var _failed := 0


func _initialize() -> void:
	print("sorvic_logger windows share check on %s" % OS.get_name())
	_run()
	Flags.raise(Flags.DONE)
	print("%d passed, %d failed" % [_passed, _failed])
	quit(1 if _failed > 0 else 0)


func check(ok: bool, what: String) -> void:
	if ok:
		_passed += 1
		print("PASS ", what)
	else:
		_failed += 1
		print("FAIL ", what)


func _run() -> void:
	check(Flags.wait_for(Flags.WRITTEN), "the writer wrote its first batch")
	# As the editor does at start-up with its "safe save" setting on.
	OS.set_use_file_access_save_and_swap(true)
	var source := LogSource.new()
	source.open(Flags.LOG_PATH)
	LogSource.saves_and_swaps = false
	source.read_all()
	# Shows that the rule holds here: without the window the file can't be opened.
	check(source.missing == (OS.get_name() == "Windows"),
			"with save-and-swap on, a held file is %s" % (
			"not opened (Windows share rules)" if source.missing else "opened"))
	LogSource.saves_and_swaps = true
	source.read_all()
	check(not source.missing, "the reader opens the held file")
	check(source.records.size() == Flags.FIRST_BATCH,
			"the first batch read (%d records)" % source.records.size())
	Flags.raise(Flags.READ)
	check(Flags.wait_for(Flags.APPENDED), "the writer appended")
	source.read_all()
	check(source.records.size() == Flags.FIRST_BATCH + Flags.SECOND_BATCH,
			"the appended records followed (%d records)" % source.records.size())
	check(source.records.messages[source.records.size() - 1] == "Record %d" % (Flags.FIRST_BATCH
			+ Flags.SECOND_BATCH - 1), "the last record")
	# Save-and-swap is back on after each read: a file written now is swapped in at close.
	var probe := "user://probe.txt"
	FileAccess.open(probe, FileAccess.WRITE).store_string("old")
	var file := FileAccess.open(probe, FileAccess.WRITE)
	file.store_string("new")
	check(FileAccess.get_file_as_string(probe) != "new",
			"save-and-swap is on again after the reads")
	file.close()
	OS.set_use_file_access_save_and_swap(false)
