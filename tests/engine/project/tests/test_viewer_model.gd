## The log viewer's model without the editor: lines read as records or counted
## as bad ones, filters, and following a file that grows, shrinks or is replaced.
extends "res://lib/test_group.gd"

const LogSource := preload("res://addons/sorvic_logger/viewer/log_source.gd")
const LogFilter := preload("res://addons/sorvic_logger/viewer/log_filter.gd")
const LogRecords := preload("res://addons/sorvic_logger/viewer/log_records.gd")
const LogPanel := preload("res://addons/sorvic_logger/viewer/log_panel.gd")

const NETWORK := '{"timestamp":"2025-03-14T09:26:53Z","tag":"Network","level":"INFO","message":"Connected","ticks_msec":15234,"attached":{"port":"8080","host":"example.org"}}'
const PLAIN := '{"timestamp":"2025-03-14T09:26:54Z","tag":"Player","level":"WARNING","message":"Low health","ticks_msec":16000}'

## [line bytes (String as UTF-8, or PackedByteArray), null for a record or the
## start of the reason it is not one].
var _lines: Array[Array] = [
	[NETWORK, null],
	[PLAIN, null],
	['{"timestamp":"2025-03-14T09:26:55Z","tag":"Ünïcode 日本","level":"ERROR","message":"Größe 🎮 \\"quoted\\"\\n\\tnext","ticks_msec":0,"attached":{"ключ":"значение"}}', null],
	['{"timestamp":"t","tag":"","level":"FATAL","message":"","ticks_msec":1,"extra":[1]}', null],
	['{"timestamp":"t","tag":"Crlf","level":"VERBOSE","message":"windows","ticks_msec":2}\r', null],
	['{"timestamp":"t","tag":"Network",', "not JSON"],
	["plain text from somewhere else", "not JSON"],
	["", "empty line"],
	["[1, 2]", "not a JSON object"],
	['"a string"', "not a JSON object"],
	['{"timestamp":"t","tag":"T","message":"m","ticks_msec":1}', "no \"level\""],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m"}', "no \"ticks_msec\""],
	['{"timestamp":"t","tag":"T","level":"INFO","message":5,"ticks_msec":1}', "\"message\" is not a string"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":"1"}', "\"ticks_msec\" is not a number"],
	['{"timestamp":null,"tag":"T","level":"INFO","message":"m","ticks_msec":1}', "\"timestamp\" is not a string"],
	['{"timestamp":"t","tag":"T","level":"LOUD","message":"m","ticks_msec":1}', "unknown level"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":-1}', "\"ticks_msec\" is not a whole number"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1.5}', "\"ticks_msec\" is not a whole number"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1,"attached":["a"]}', "\"attached\" is not an object"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1,"attached":{"hp":100}}', "\"attached\" holds a value"],
	[_bytes('{"message":"', [0xC3, 0x28], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xC0, 0xAF], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xED, 0xA0, 0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xF4, 0x90, 0x80, 0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xE6, 0x97], '"}'), "not UTF-8"],
	[_bytes('{"message":"a', [0], 'b"}'), "holds a NUL byte"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"%s","ticks_msec":1}' % "x".repeat(LogSource.MAX_LINE_BYTES), "longer than"],
	[PLAIN, null],
]


static func _bytes(before: String, middle: Array, after: String) -> PackedByteArray:
	return before.to_utf8_buffer() + PackedByteArray(middle) + after.to_utf8_buffer()


static func _line_bytes(line: Variant) -> PackedByteArray:
	return line if line is PackedByteArray else (line as String).to_utf8_buffer()


func _write(path: String, lines: Array, unfinished := "") -> void:
	var file := FileAccess.open(path, FileAccess.WRITE)
	for line: Variant in lines:
		file.store_buffer(_line_bytes(line) + PackedByteArray([10]))
	file.store_string(unfinished)
	file.close()


func _append(path: String, text: String) -> void:
	var file := FileAccess.open(path, FileAccess.READ_WRITE)
	file.seek_end()
	file.store_string(text)
	file.close()


func _fixture() -> String:
	var path := "user://viewer_fixture.jsonl"
	_write(path, _lines.map(func(c: Array) -> Variant: return c[0]))
	return path


func _check_against_table(records: LogRecords, what: String) -> void:
	var record_lines := PackedInt64Array()
	var bad: Array[Array] = []
	for i in _lines.size():
		if _lines[i][1] == null:
			record_lines.append(i + 1)
		else:
			bad.append([i + 1, _lines[i][1]])
	check_eq(records.line_count, _lines.size(), "%s: lines" % what)
	check_eq(records.line_numbers, record_lines, "%s: lines that are records" % what)
	check_eq(records.bad_lines.size(), bad.size(), "%s: bad lines" % what)
	for i in mini(bad.size(), records.bad_lines.size()):
		var got := records.bad_lines[i]
		check(got.line == bad[i][0] and (got.reason as String).begins_with(bad[i][1]),
				"%s: bad line %d is '%s', got line %d '%s'" % [what, bad[i][0], bad[i][1], got.line, got.reason])
		check((got.text as String).length() <= LogRecords.SHOWN_RAW_CHARS * 2 + 1,
				"%s: bad line %d kept short (%d chars)" % [what, got.line, (got.text as String).length()])


func _nothing_printed(what: String) -> void:
	check_eq(capture.errors().size(), 0, "%s: engine errors %s" % [what, capture.errors()])
	check_eq(capture.lines().size(), 0, "%s: printed lines %s" % [what, capture.lines()])


func test_each_kind_of_line_is_a_record_or_a_bad_line_and_nothing_is_printed() -> void:
	var path := _fixture()
	capture.clear()
	var source := LogSource.new()
	source.open(path)
	source.read_all()
	_nothing_printed("reading")
	var records := source.records
	_check_against_table(records, "whole file")
	check(not source.has_unfinished_line(), "no unfinished line")
	if records.size() != 6:
		return
	check_eq(records.record(0), {
		"timestamp": "2025-03-14T09:26:53Z", "tag": "Network", "level": "INFO", "message": "Connected",
		"ticks_msec": 15234, "attached": {"port": "8080", "host": "example.org"},
	}, "record with pairs")
	check_eq(records.attached_text(0), "port=8080, host=example.org", "pairs as text")
	check_eq(records.record(1).has("attached"), false, "record without pairs has no \"attached\"")
	check_eq(records.attached_text(1), "", "no pairs as text")
	check_eq([records.tags[2], records.messages[2], records.attached_text(2)],
			["Ünïcode 日本", "Größe 🎮 \"quoted\"\n\tnext", "ключ=значение"], "non-ASCII and escapes")
	check_eq(records.levels, PackedByteArray([1, 2, 3, 4, 0, 2]), "levels")
	check_eq(records.ticks, PackedInt64Array([15234, 16000, 0, 1, 2, 16000]), "ticks")
	check_eq(records.record(3).get("extra"), [1.0], "a member beyond the known ones is kept")
	check_eq(records.tag_count("Player"), 2, "count of a tag")
	check_eq(records.tag_count("Nobody"), 0, "count of an unseen tag")
	var pretty := records.pretty_text(0)
	check(pretty.begins_with("{\n  \"timestamp\": \"2025-03-14T09:26:53Z\",\n  \"tag\": \"Network\""), "pretty text: " + pretty)
	var parsed: Variant = JSON.parse_string(pretty)
	check_eq(parsed, JSON.parse_string(NETWORK), "pretty text holds the whole record")


func test_small_reads_give_what_one_read_gives() -> void:
	var path := _fixture()
	capture.clear()
	for size: int in [4093, LogSource.MAX_LINE_BYTES * 3]:
		var source := LogSource.new()
		source.open(path)
		var polls := 0
		while source.poll(size):
			polls += 1
		_check_against_table(source.records, "reads of %d bytes" % size)
		check(polls > 0 or size > FileAccess.get_file_as_bytes(path).size(), "several reads of %d bytes" % size)
	# Lines and multi-byte characters cut anywhere, the huge line left out.
	var short_path := "user://viewer_short.jsonl"
	_write(short_path, _lines.filter(func(c: Array) -> bool: return _line_bytes(c[0]).size() < 1000).map(
			func(c: Array) -> Variant: return c[0]))
	var whole := LogSource.new()
	whole.open(short_path)
	whole.read_all()
	for size: int in [1, 7, 64]:
		var source := LogSource.new()
		source.open(short_path)
		while source.poll(size):
			pass
		for member: String in ["line_numbers", "messages", "tags", "bad_lines", "attached"]:
			check_eq(source.records.get(member), whole.records.get(member), "%s with reads of %d bytes" % [member, size])
	_nothing_printed("reading")


func test_missing_and_empty_files_have_no_records() -> void:
	capture.clear()
	var source := LogSource.new()
	source.open("user://no_such_log.jsonl")
	source.read_all()
	check(source.missing, "missing file noticed")
	check_eq(source.records.line_count, 0, "lines of a missing file")
	var empty := "user://viewer_empty.jsonl"
	_write(empty, [])
	source.open(empty)
	source.read_all()
	check(not source.missing, "empty file is there")
	check_eq([source.records.line_count, source.records.size()], [0, 0], "lines and records of an empty file")
	source.open("")
	source.read_all()
	check(source.missing, "no path is a missing file")
	_nothing_printed("missing and empty files")


func test_the_panel_opens_the_log_path_the_project_sets() -> void:
	capture.clear()
	var fallback: String = Log.default_path()
	# [setting's value, path opened]; null is a setting the project lacks.
	var cases: Array[Array] = [
		["user://configured/run.jsonl", "user://configured/run.jsonl"],
		["/tmp/elsewhere/game.jsonl", "/tmp/elsewhere/game.jsonl"],
		[null, fallback],
		["", fallback],
		[5, fallback],
		[&"user://configured/run.jsonl", fallback],
		[PackedStringArray(["user://configured/run.jsonl"]), fallback],
	]
	for case in cases:
		check_eq(LogPanel.path_from_setting(case[0], fallback), case[1], "path for the setting %s" % var_to_str(case[0]))

	# The panel reads the setting as it is now, not as the game started with it.
	var setting := LogPanel.LOG_PATH_SETTING
	var before: Variant = ProjectSettings.get_setting(setting)
	for case: Array in [["user://configured/run.jsonl", "user://configured/run.jsonl"], [5, fallback], ["", fallback]]:
		ProjectSettings.set_setting(setting, case[0])
		check_eq(LogPanel.default_path(), case[1], "default_path() with %s set" % var_to_str(case[0]))
	ProjectSettings.set_setting(setting, before)
	check_eq(LogPanel.default_path(), fallback, "default_path() with the default setting")
	_nothing_printed("the panel's default path")


func test_filters_combine() -> void:
	var records := LogRecords.new()
	var table := [
		["INFO", "Network", "Connected", {"port": "8080"}],
		["WARNING", "Network", "Slow reply", {"port": "8081"}],
		["ERROR", "Network", "Lost connection", {}],
		["ERROR", "Player", "Fell through the floor", {"where": "Cave"}],
		["VERBOSE", "Player", "Step", {}],
		["FATAL", "Ünïcode", "Größe", {"Port": "none"}],
	]
	for row: Array in table:
		var record := {"timestamp": "t", "tag": row[1], "level": row[0], "message": row[2], "ticks_msec": 1}
		if not row[3].is_empty():
			record["attached"] = row[3]
		records.add_line(JSON.stringify(record))
	check_eq(records.size(), table.size(), "records")
	var filter := LogFilter.new()
	# [min level, tag, text, indices shown]
	var cases := [
		[0, "", "", [0, 1, 2, 3, 4, 5]],
		[2, "", "", [1, 2, 3, 5]],
		[0, "Network", "", [0, 1, 2]],
		[2, "Network", "", [1, 2]],
		[0, "", "CONNECTION", [2]],
		[0, "", "808", [0, 1]],
		[0, "", "port", []],
		[0, "", "cave", [3]],
		[0, "", "player", [3, 4]],
		[0, "", "GRÖSSE", []],
		[0, "", "GRÖßE", [5]],
		[0, "", "ünï", [5]],
		[3, "Network", "lost", [2]],
		[3, "Network", "slow", []],
		[0, "Nobody", "", []],
		[4, "", "", [5]],
	]
	for c: Array in cases:
		filter.configure(records, c[0], c[1], c[2])
		check_eq(filter.shown, PackedInt32Array(c[3]), "level >= %d, tag '%s', text '%s'" % [c[0], c[1], c[2]])
	filter.configure(records, 2, "", "")
	check_eq(filter.summary(records), "4 of 6 records shown", "summary")
	records.add_line("not a record")
	check_eq(filter.summary(records), "4 of 6 records shown, 1 line was not a record", "summary with a bad line")
	records.add_line("")
	check_eq(filter.summary(records), "4 of 6 records shown, 2 lines were not records", "summary with bad lines")


func test_following_reads_appends_and_starts_over_on_truncation_or_replacement() -> void:
	var path := "user://viewer_follow.jsonl"
	_write(path, [NETWORK, PLAIN], PLAIN.left(20))
	capture.clear()
	var source := LogSource.new()
	var filter := LogFilter.new()
	source.open(path)
	source.read_all()
	filter.configure(source.records, 2, "", "")
	check_eq(source.records.size(), 2, "records at first")
	check(source.has_unfinished_line(), "unfinished last line waits")
	check_eq(filter.shown, PackedInt32Array([1]), "shown at first")

	_append(path, PLAIN.substr(20) + "\n" + NETWORK + "\n")
	var length_before := source.offset
	check(not source.poll(), "all of the append read in one poll")
	check_eq(source.offset, FileAccess.get_file_as_bytes(path).size(), "offset after the append")
	check(source.offset > length_before, "only new bytes read")
	check_eq(source.records.size(), 4, "records after the append")
	check(not source.has_unfinished_line(), "the finished line was taken")
	check(filter.update(source.records), "filter saw the new records")
	check_eq(filter.shown, PackedInt32Array([1, 2]), "shown after the append")
	check(not filter.update(source.records), "nothing new on a second update")
	check(not source.poll(), "nothing new to read")
	check_eq(source.records.size(), 4, "records after an idle poll")

	# Shorter than what was read: read again from the start.
	_write(path, [PLAIN])
	source.poll()
	check_eq([source.records.size(), source.records.line_count], [1, 1], "records after truncation")
	check(filter.update(source.records), "filter started over after truncation")
	check_eq(filter.shown, PackedInt32Array([0]), "shown after truncation")

	# Another file of at least the same length under the same name.
	_write(path, [NETWORK, NETWORK])
	source.poll()
	check_eq(source.records.tags, PackedStringArray(["Network", "Network"]), "records after replacement")
	filter.update(source.records)
	check_eq(filter.shown, PackedInt32Array([]), "shown after replacement")

	DirAccess.remove_absolute(path)
	source.poll()
	check(source.missing, "a removed file is missing")
	check_eq(source.records.size(), 0, "records of a removed file")
	_write(path, [PLAIN])
	source.poll()
	check_eq(source.records.size(), 1, "records of the file made again")
	_nothing_printed("following")


func test_a_huge_unfinished_line_is_dropped_while_it_grows() -> void:
	var path := "user://viewer_huge.jsonl"
	_write(path, [PLAIN], "x".repeat(LogSource.MAX_LINE_BYTES + 10))
	var source := LogSource.new()
	source.open(path)
	source.read_all()
	check_eq(source.records.size(), 1, "records before the huge line ends")
	check(source.has_unfinished_line(), "the huge line is unfinished")
	_append(path, "yyy\n" + PLAIN + "\n")
	source.read_all()
	check_eq(source.records.size(), 2, "records after the huge line")
	check_eq(source.records.bad_lines.size(), 1, "the huge line is one bad line")
	if source.records.bad_lines.size() == 1:
		var bad := source.records.bad_lines[0]
		check(bad.line == 2 and (bad.text as String).begins_with("xxx"), "huge line shown: %s" % bad)
	check_eq(source.records.line_numbers, PackedInt64Array([1, 3]), "line numbers around it")
