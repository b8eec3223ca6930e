## Logging from several threads at once with the default settings.
extends "res://lib/test_group.gd"

const THREADS := 4
const ENTRIES := 500


func _log_many(thread: int) -> void:
	for i in ENTRIES:
		Log.info("Worker%d" % thread, "entry").attach("i", i)


func test_every_entry_reaches_the_file_once() -> void:
	var path := use_log_file("threads")
	var threads: Array[Thread] = []
	for t in THREADS:
		var thread := Thread.new()
		thread.start(_log_many.bind(t))
		threads.append(thread)
	for thread in threads:
		thread.wait_to_finish()
	var records := read_records(path)
	check_eq(records.size(), THREADS * ENTRIES, "records in the file")
	var seen := {}
	for record in records:
		var key := "%s/%s" % [record.get("tag"), record.get("attached", {}).get("i")]
		check(not seen.has(key), "%s written once" % key)
		seen[key] = true
	for t in THREADS:
		for i in ENTRIES:
			if not seen.has("Worker%d/%d" % [t, i]):
				failures.append("Worker%d/%d missing" % [t, i])
				return
