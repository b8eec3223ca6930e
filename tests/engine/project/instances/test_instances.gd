## What the instances run at once (instance.gd) left: a file of its own for
## each, every record once, no line torn, and no claim left behind.
extends "res://lib/test_group.gd"

const Instance := preload("res://instances/instance.gd")


func test_every_record_of_every_instance_is_in_its_own_file_once() -> void:
	var files := Array(DirAccess.get_files_at(Instance.FOLDER))
	files.sort()
	check_eq(files, ["game-2.jsonl", "game-3.jsonl", "game.jsonl"], "the files of the log path")
	check_eq(Instance.claims(), 0, "claims left at exit")
	var seen := {}
	var json := JSON.new()
	for file: String in files:
		var text := FileAccess.get_file_as_string(Instance.FOLDER.path_join(file))
		check(text.ends_with("\n"), "%s ends with a line feed" % file)
		var writers := {}
		for line in text.trim_suffix("\n").split("\n"):
			if json.parse(line) != OK or not json.data is Dictionary:
				failures.append("a torn line in %s: %s" % [file, line.left(120).c_escape()])
				continue
			var message: String = json.data.message
			seen[message] = seen.get(message, 0) + 1
			writers[message.get_slice(":", 0)] = true
		check_eq(writers.size(), 1, "instances writing %s" % file)
	check_eq(seen.size(), Instance.COUNT * Instance.ENTRIES, "records kept")
	var twice := seen.keys().filter(func(m: String) -> bool: return seen[m] != 1)
	check_eq(twice.size(), 0, "records written more than once")
