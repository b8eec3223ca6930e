## One of several instances of the game run at once (--instance K), as the
## editor's Customize Run Instances starts them: claims its file under the
## shared log path, waits until every instance holds one, then writes its
## records, so that all of them write at the same time.
extends RefCounted

const COUNT := 3
const ENTRIES := 4000
const FOLDER := "user://instances"
const PATH := FOLDER + "/game.jsonl"
const WAIT_MSEC := 60000


static func run(k: int) -> bool:
	Log.set_text_format("{message}")
	Log.set_log_path(PATH)
	print("instance %d writes %s" % [k, Log.get_log_file_path()])
	var deadline := Time.get_ticks_msec() + WAIT_MSEC
	while claims() < COUNT and Time.get_ticks_msec() < deadline:
		OS.delay_msec(5)
	if claims() < COUNT:
		printerr("instance %d: the others never claimed a file" % k)
		return false
	for i in ENTRIES:
		Log.info("Instance", "%d:%d" % [k, i])
	Log.drain()
	return true


static func claims() -> int:
	var folders := Array(DirAccess.get_directories_at(FOLDER))
	return folders.filter(func(name: String) -> bool: return name.ends_with(".claim")).size()
