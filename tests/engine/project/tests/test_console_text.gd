## Text a player could type, read back from what the engine printed: the game
## (console/console_game.gd) runs in a process of its own, and its standard
## output and error and its engine log (--log-file) are read here.
extends "res://lib/test_group.gd"

const ConsoleGame := preload("res://console/console_game.gd")
const CONTINUATION := "  | "
const OVERRIDE := "res://override.cfg"


func test_no_text_of_an_entry_forges_a_line_or_reaches_the_terminal() -> void:
	var run := _run_game(false)
	for where: String in run.outputs:
		var text: String = run.outputs[where]
		check(text.contains("Server shutting down"), "%s holds the entries" % where)
		for line in text.split("\n"):
			check(not line.begins_with("2026-01-01"),
					"%s: a forged line: %s" % [where, line.c_escape()])
			if "Server shutting down" in line:
				check(line.begins_with(CONTINUATION),
						"%s: the rest of a broken text is a continuation: %s" % [where,
								line.c_escape()])
		for control in ["\u001b", "\r", "\u0007", "\u0085", "\u009b"]:
			check(not text.contains(control), "%s: no %s reaches it" % [where, control.c_escape()])
		for escape in ["\\x1b[2J\\x1b]0;owned\\x07 back\\rover", "c1=\\u0085\\u009b2J"]:
			check(text.contains(escape), "%s shows %s" % [where, escape])
		# The library's own line about the path that holds a line break.
		check(text.contains("Failed to open log file: "
				+ ConsoleGame.BROKEN_PATH.replace("\n", "\n" + CONTINUATION)),
				"%s: the library's own line shows the path's break as a continuation" % where)
	# The file keeps the exact text.
	var records := _records()
	var entries := ConsoleGame.entries()
	check_eq(records.size(), entries.size() + 2, "records in the file")
	for i in mini(records.size(), entries.size()):
		var e: PackedStringArray = entries[i]
		check_eq([records[i].tag, records[i].message, records[i].get("attached", {}).get(e[2])],
				[e[0], e[1], e[3]],
				"record %d, as typed" % i)


func test_raw_console_text_setting_prints_the_text_as_it_is() -> void:
	var run := _run_game(true)
	var text: String = run.outputs.get("standard output", "")
	check(text.contains("\n" + ConsoleGame.FORGED),
			"the raw line break prints the text as its own line")
	check(text.contains("\u001b[2J"), "the raw escape reaches the output")
	check_eq(_records().size(), ConsoleGame.entries().size() + 2, "records in the file")


## Runs the game; returns {outputs: {where: text}}.
func _run_game(raw: bool) -> Dictionary:
	var log_path := ProjectSettings.globalize_path("user://console_game_engine.log")
	for path in [log_path, ConsoleGame.PATH, ConsoleGame.NOT_A_DIRECTORY]:
		DirAccess.remove_absolute(ProjectSettings.globalize_path(path))
	if raw:
		FileAccess.open(OVERRIDE,
				FileAccess.WRITE).store_string("[sorvic_logger]\n\ngeneral/raw_console_text=true\n")
	var output: Array = []
	var args := PackedStringArray(["--headless", "--path", ProjectSettings.globalize_path("res://"),
			"--log-file",
			log_path, "--", "--console-game"])
	var code := OS.execute(OS.get_executable_path(), args, output, true)
	if raw:
		DirAccess.remove_absolute(ProjectSettings.globalize_path(OVERRIDE))
	check_eq(code, 0, "the game's exit code")
	# Windows ends the lines it prints with CR LF.
	return {"outputs": {
		"standard output": "".join(output).replace("\r\n", "\n"),
		"engine log": FileAccess.get_file_as_string(log_path).replace("\r\n", "\n"),
	}}


func _records() -> Array[Dictionary]:
	var records: Array[Dictionary] = []
	for line in FileAccess.get_file_as_string(ConsoleGame.PATH).split("\n", false):
		var data: Variant = JSON.parse_string(line)
		if data is Dictionary:
			records.append(data)
	return records
