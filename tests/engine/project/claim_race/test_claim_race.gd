## What the instances of race.gd left: in every round each wrote a file of its
## own, and each file holds the one record of its writer. The crashed one's
## file is taken over by one of them in every round on Linux; on Windows the
## takeover can't remove the stale pid file while another instance reads it,
## and then that round costs a number.
extends "res://lib/test_group.gd"

const Race := preload("res://claim_race/race.gd")


func test_no_two_instances_shared_a_file_in_any_round() -> void:
	var shared_rounds := 0
	var taken_over := 0
	var json := JSON.new()
	for r in Race.ROUNDS:
		var files := {}
		for k in range(1, Race.COUNT + 1):
			var file := FileAccess.get_file_as_string(Race.note_path(r, k))
			files[file] = files.get(file, []) + [k]
			if file.is_empty():
				failures.append("round %d: instance %d wrote no file" % [r, k])
		if files.has(Race.round_folder(r).path_join("game.jsonl")):
			taken_over += 1
		if files.size() < Race.COUNT:
			shared_rounds += 1
			if shared_rounds <= 5:
				failures.append("round %d: files and their writers %s" % [r, files])
			continue
		for file: String in files:
			var lines := FileAccess.get_file_as_string(file).split("\n", false)
			var writers := Array(lines).map(
					func(line: String) -> String:
						return str(json.data.message) if json.parse(line) == OK else line)
			check_eq(writers, [str(files[file][0])],
					"round %d: the records in %s" % [r, file.get_file()])
	print("rounds in which instances shared a file: %d of %d" % [shared_rounds, Race.ROUNDS])
	print("rounds in which the crashed instance's file was taken over: %d of %d" % [taken_over,
			Race.ROUNDS])
	check_eq(shared_rounds, 0, "rounds in which instances shared a file")
	if OS.get_name() == "Windows":
		check(taken_over > 0, "the crashed instance's file never taken over")
	else:
		check_eq(taken_over, Race.ROUNDS,
				"rounds in which the crashed instance's file was taken over")
