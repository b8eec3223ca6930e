## One instance of the game a shipper follows (after "--": the log path, the
## records to write at a pace and in a burst, and how many instances run):
## claims its file under the log path, waits until every instance holds one,
## then logs PACED records about one every PACE_USEC, then BURST records at
## once, ten to a batch, into files rotated at 4 KiB. Each message is
## "<instance file>:<n>", so the receiver's copy tells which records came and
## how often.
##   godot --headless --path <project> -s res://writer.gd -- <log path> <paced> <burst> <instances>
extends SceneTree

const PACE_USEC := 400
const WAIT_MSEC := 30000


func _initialize() -> void:
	var args := OS.get_cmdline_user_args()
	var path: String = args[0]
	var paced := int(args[1])
	var burst := int(args[2])
	var instances := int(args[3])
	Log.set_text_format("{message}")
	Log.set_buffer_size(10)
	Log.set_max_file_size_kb(4)
	# Enough files that none is removed before the shipper has read it.
	Log.set_max_files(10000)
	Log.set_log_path(path)
	var own := Log.get_log_file_path().get_file()
	var deadline := Time.get_ticks_msec() + WAIT_MSEC
	while _claims(path.get_base_dir()) < instances and Time.get_ticks_msec() < deadline:
		OS.delay_msec(5)
	print("writing %s" % own)
	for i in paced + burst:
		Log.info("Ship", "%s:%d" % [own, i])
		if i < paced:
			OS.delay_usec(PACE_USEC)
	Log.drain()
	print("wrote %d records" % (paced + burst))
	quit()


func _claims(folder: String) -> int:
	var folders := Array(DirAccess.get_directories_at(folder))
	return folders.filter(func(name: String) -> bool: return name.ends_with(".claim")).size()
