## Run in a new project that holds only the unzipped addon: says whether the
## engine loaded the library, by what it registered.
##   godot --headless --path <project> -s res://check_loaded.gd
extends SceneTree


func _initialize() -> void:
	if Engine.has_singleton("Log") and ClassDB.class_exists("LogVersion"):
		var version: RefCounted = ClassDB.instantiate("LogVersion")
		print("sorvic_logger loaded: %s on %s" % [version.call("crate_version"), OS.get_name()])
	else:
		print("sorvic_logger not loaded on %s" % OS.get_name())
	quit()
