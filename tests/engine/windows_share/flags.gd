## What the writer and the reader share: the log, its records, and flag files
## by which each says how far it got.
extends RefCounted

const LOG_PATH := "user://logs/game.jsonl"
const FIRST_BATCH := 5
const SECOND_BATCH := 3
const WRITTEN := "user://written.flag"
const READ := "user://read.flag"
const APPENDED := "user://appended.flag"
const DONE := "user://done.flag"
## Wine starts slowly: the other process may need this long.
const WAIT_MSEC := 90000


static func record(i: int) -> String:
	return JSON.stringify({"timestamp": "2025-03-14T09:26:%02dZ" % i, "tag": "Share",
			"level": "INFO",
			"message": "Record %d" % i, "ticks_msec": 1000 + i}, "", false)


## The first flag already raised, or "". Both processes start from an empty
## user:// (the driver clears it): removing an earlier run's flags here would
## race with the reader, which may have taken them for this run's already.
static func left_over() -> String:
	for flag: String in [WRITTEN, READ, APPENDED, DONE]:
		if FileAccess.file_exists(flag):
			return flag
	return ""


static func raise(flag: String) -> void:
	FileAccess.open(flag, FileAccess.WRITE).store_string("1")


static func wait_for(flag: String) -> bool:
	var start := Time.get_ticks_msec()
	while not FileAccess.file_exists(flag):
		if Time.get_ticks_msec() - start > WAIT_MSEC:
			printerr("gave up waiting for %s" % flag)
			return false
		OS.delay_msec(50)
	return true
