# Logs from _ready, from a worker thread, with attached pairs and at every level,
# then prints where the log file is and quits.
class_name DemoMain
extends Node2D

var _worker := Thread.new()


func _ready() -> void:
	Log.open_log()
	Log.write(self).info("Demo started").attach("version", LogVersion.new().crate_version())

	Log.verbose("Demo", "Every level, one entry each")
	Log.info("Demo", "Info entry")
	Log.warning("Demo", "Warning entry").attach("retries", 3)
	Log.error("Demo", "Error entry: writes the buffer to the file")
	Log.fatal("Demo", "Fatal entry: logged like an error, the game goes on")

	Log.write("Player").info("Spawned").attach_dict({"hp": 100, "position": Vector2(4, 2)})

	_worker.start(_work)
	_worker.wait_to_finish()

	var path := ProjectSettings.globalize_path(Log.get_log_path())
	print("Log file: ", path)
	Log.tag(self).info("Demo finished")
	get_tree().quit()


func _work() -> void:
	for i in 10:
		Log.write("Worker").info("Step").attach("i", i)
