## A full disk, made with a small tmpfs that the driver mounts for this run
## only: each failing batch is reported once, and logging goes on once there
## is room again. The folder is the argument after --full-disk.
extends "res://lib/test_group.gd"


func _folder() -> String:
	var args := OS.get_cmdline_user_args()
	return args[args.find("--full-disk") + 1]


## Fills the folder's disk; returns the path of the file that holds the room.
func _fill(folder: String) -> String:
	var path := folder.path_join("filler")
	var filler := FileAccess.open(path, FileAccess.WRITE)
	var block := PackedByteArray()
	block.resize(4096)
	for i in 64:
		filler.store_buffer(block)
	filler.close()
	return path


func test_a_full_disk_is_reported_once_per_batch_and_logging_goes_on_once_there_is_room() -> void:
	var folder := _folder()
	var path := folder.path_join("game.jsonl")
	var report := "Failed to write log file: " + path
	# Full before the log file has a block of its own, which later writes could fill.
	var filler := _fill(folder)
	capture.clear()
	Log.set_log_path(path)
	Log.set_buffer_size(10)
	for i in 10:
		Log.info("Disk", "lost %d" % i)
	check_eq(errors_with(report).size(), 1, "reports of a failed batch of ten")
	Log.error("Disk", "lost too")
	check_eq(errors_with(report).size(), 2, "reports after the next batch")
	DirAccess.remove_absolute(filler)
	Log.error("Disk", "after")
	Log.error("Disk", "later")
	check_eq(errors_with(report).size(), 2, "reports once there is room")
	check_eq(field(read_records(path), "message"), ["after", "later"], "messages in the file")
