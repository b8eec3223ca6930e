## The log viewer's model without the editor: lines read as records or counted
## as bad ones, filters, runs, following a file that grows, shrinks or is
## replaced, the files of one log path, and live sessions' messages.
extends "res://lib/test_group.gd"

const LogSource := preload("res://addons/sorvic_logger/viewer/log_source.gd")
const LogFilter := preload("res://addons/sorvic_logger/viewer/log_filter.gd")
const LogRecords := preload("res://addons/sorvic_logger/viewer/log_records.gd")
const LogPanel := preload("res://addons/sorvic_logger/viewer/log_panel.gd")
const LogSession := preload("res://addons/sorvic_logger/viewer/log_session.gd")
const LogFiles := preload("res://addons/sorvic_logger/viewer/log_files.gd")
const LogNames := preload("res://addons/sorvic_logger/viewer/log_names.gd")

const NETWORK := ('{"timestamp":"2025-03-14T09:26:53Z","tag":"Network","level":"INFO",'
		+ '"message":"Connected","ticks_msec":15234,'
		+ '"attached":{"port":"8080","host":"example.org"}}')
const PLAIN := ('{"timestamp":"2025-03-14T09:26:54Z","tag":"Player","level":"WARNING",'
		+ '"message":"Low health","ticks_msec":16000}')

## [line bytes (String as UTF-8, or PackedByteArray), null for a record or the
## start of the reason it is not one].
var _lines: Array[Array] = [
	[NETWORK, null],
	[PLAIN, null],
	['{"timestamp":"2025-03-14T09:26:55Z","tag":"Ünïcode 日本","level":"ERROR",'
			+ '"message":"Größe 🎮 \\"quoted\\"\\n\\tnext","ticks_msec":0,'
			+ '"attached":{"ключ":"значение"}}', null],
	['{"timestamp":"t","tag":"","level":"FATAL","message":"","ticks_msec":1,"extra":[1]}', null],
	['{"timestamp":"t","tag":"Crlf","level":"VERBOSE","message":"windows","ticks_msec":2}\r', null],
	['{"timestamp":"t","tag":"Network",', "not JSON"],
	["plain text from somewhere else", "not JSON"],
	["", "empty line"],
	["[1, 2]", "not a JSON object"],
	['"a string"', "not a JSON object"],
	['{"timestamp":"t","tag":"T","message":"m","ticks_msec":1}', "no \"level\""],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m"}', "no \"ticks_msec\""],
	['{"timestamp":"t","tag":"T","level":"INFO","message":5,"ticks_msec":1}',
			"\"message\" is not a string"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":"1"}',
			"\"ticks_msec\" is not a number"],
	['{"timestamp":null,"tag":"T","level":"INFO","message":"m","ticks_msec":1}',
			"\"timestamp\" is not a string"],
	['{"timestamp":"t","tag":"T","level":"LOUD","message":"m","ticks_msec":1}', "unknown level"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":-1}',
			"\"ticks_msec\" is not a whole number"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1.5}',
			"\"ticks_msec\" is not a whole number"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1,"attached":["a"]}',
			"\"attached\" is not an object"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1,'
			+ '"attached":{"hp":100}}', "\"attached\" holds a value"],
	[_bytes('{"message":"', [0xC3, 0x28], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xC0, 0xAF], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xED, 0xA0, 0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xF4, 0x90, 0x80, 0x80], '"}'), "not UTF-8"],
	[_bytes('{"message":"', [0xE6, 0x97], '"}'), "not UTF-8"],
	[_bytes('{"message":"a', [0], 'b"}'), "holds a NUL byte"],
	['{"timestamp":"t","tag":"T","level":"INFO","message":"%s","ticks_msec":1}'
			% "x".repeat(LogSource.MAX_LINE_BYTES), "longer than"],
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
				"%s: bad line %d is '%s', got line %d '%s'" % [what, bad[i][0], bad[i][1], got.line,
						got.reason])
		check((got.text as String).length() <= LogRecords.SHOWN_RAW_CHARS * 2 + 1,
				"%s: bad line %d kept short (%d chars)" % [what, got.line,
						(got.text as String).length()])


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
		"timestamp": "2025-03-14T09:26:53Z", "tag": "Network", "level": "INFO",
		"message": "Connected",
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
	check(pretty.begins_with("{\n  \"timestamp\": \"2025-03-14T09:26:53Z\",\n"
			+ "  \"tag\": \"Network\""), "pretty text: " + pretty)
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
		check(polls > 0 or size > FileAccess.get_file_as_bytes(path).size(),
				"several reads of %d bytes" % size)
	# Lines and multi-byte characters cut anywhere, the huge line left out.
	var short_path := "user://viewer_short.jsonl"
	_write(short_path,
			_lines.filter(func(c: Array) -> bool: return _line_bytes(c[0]).size() < 1000).map(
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
			check_eq(source.records.get(member), whole.records.get(member),
					"%s with reads of %d bytes" % [member, size])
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
	check_eq([source.records.line_count, source.records.size()], [0, 0],
			"lines and records of an empty file")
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
		check_eq(LogPanel.path_from_setting(case[0], fallback), case[1],
				"path for the setting %s" % var_to_str(case[0]))

	# The panel reads the setting as it is now, not as the game started with it.
	var setting := LogNames.LOG_PATH_SETTING
	var before: Variant = ProjectSettings.get_setting(setting)
	for case: Array in [["user://configured/run.jsonl", "user://configured/run.jsonl"],
			[5, fallback], ["", fallback]]:
		ProjectSettings.set_setting(setting, case[0])
		check_eq(LogPanel.default_path(), case[1],
				"default_path() with %s set" % var_to_str(case[0]))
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
		var record := {"timestamp": "t", "tag": row[1], "level": row[0], "message": row[2],
				"ticks_msec": 1}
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
		# Pairs are searched as the table shows them.
		[0, "", "port", [0, 1, 5]],
		[0, "", "port=8080", [0]],
		[0, "", "WHERE=cave", [3]],
		[0, "", "port=none", [5]],
		[0, "", "8080, ", []],
		# A key=value word is that pair exactly; the other words are one text, as before.
		[0, "", "port=808", []],
		[0, "", "ort=8080", []],
		[0, "", "port=8080 connected", [0]],
		[0, "", "port=8081 connected", []],
		[0, "", "port=8081 port=8080", []],
		[0, "", "slow reply port=8081", [1]],
		[0, "", "slow  reply", []],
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
		check_eq(filter.shown, PackedInt32Array(c[3]),
				"level >= %d, tag '%s', text '%s'" % [c[0], c[1], c[2]])
	# More than one tag at a time.
	filter.more_tags = PackedStringArray(["Player", "Nobody"])
	filter.configure(records, 3, "Network", "")
	check_eq(filter.shown, PackedInt32Array([2, 3]), "Network and Player at ERROR and above")
	filter.configure(records, 0, "Ünïcode", "o")
	check_eq(filter.shown, PackedInt32Array([3, 5]), "Ünïcode and Player with an o")
	filter.more_tags = PackedStringArray()
	# Levels left out one by one, whatever the lowest; the run's count of each stays.
	filter.hidden_levels = (1 << 0) | (1 << 3)
	filter.configure(records, 0, "", "")
	check_eq(filter.shown, PackedInt32Array([0, 1, 5]), "VERBOSE and ERROR left out")
	check_eq(filter.level_counts, PackedInt64Array([1, 1, 1, 2, 1]), "the records of each level")
	filter.hidden_levels = 0
	filter.configure(records, 2, "", "")
	check_eq(filter.summary(records), "4 of 6 records shown", "summary")
	records.add_line("not a record")
	check_eq(filter.summary(records), "4 of 6 records shown, 1 line was not a record",
			"summary with a bad line")
	records.add_line("")
	check_eq(filter.summary(records), "4 of 6 records shown, 2 lines were not records",
			"summary with bad lines")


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
	check_eq(source.records.tags, PackedStringArray(["Network", "Network"]),
			"records after replacement")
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
		check(bad.line == 2 and (bad.text as String).begins_with("xxx"),
				"huge line shown: %s" % bad)
	check_eq(source.records.line_numbers, PackedInt64Array([1, 3]), "line numbers around it")


static func _record(tick: int, level := "INFO", tag := "T",
		timestamp := "2025-03-14T09:26:53Z") -> String:
	return JSON.stringify({"timestamp": timestamp, "tag": tag, "level": level,
			"message": "m%d" % tick, "ticks_msec": tick})


func test_a_run_starts_where_the_ticks_go_back() -> void:
	# [ticks, timestamp's seconds] of each record, and the first record of each run.
	var cases: Array[Array] = [
		[[[10, 0], [20, 0], [30, 0]], [0]],
		# Another run, started long after.
		[[[500, 0], [5000, 5], [300, 20], [900, 21], [100, 30]], [0, 2, 4]],
		# Threads a little out of order within one second: one run.
		[[[1000, 1], [998, 1], [1200, 1], [1150, 2]], [0]],
		# A small step back with the clock moved on by minutes: a run that started again.
		[[[300, 0], [350, 0], [320, 120]], [0, 2]],
		# Equal ticks are no step back.
		[[[5, 0], [5, 0]], [0]],
	]
	for c: Array in cases:
		var records := LogRecords.new()
		for step: Array in c[0]:
			records.add_line(_record(step[0], "INFO", "T",
					"2025-03-14T09:%02d:%02dZ" % [step[1] / 60, step[1] % 60]))
		check_eq(records.run_starts, PackedInt32Array(c[1]), "runs of %s" % [c[0]])
	var records := LogRecords.new()
	for tick: int in [5, 6, 7, 1, 2, 1]:
		records.add_line(_record(tick * 2000))
	check_eq(records.run_starts, PackedInt32Array([0, 3, 5]), "runs")
	check_eq([records.run_of(0), records.run_of(2), records.run_of(3), records.run_of(5)],
			[0, 0, 1, 2], "run of a record")
	check_eq([records.run_range(0), records.run_range(1), records.run_range(2)],
			[Vector2i(0, 3), Vector2i(3, 5), Vector2i(5, 6)], "records of each run")
	records.clear()
	check_eq(records.run_starts, PackedInt32Array(), "no runs once cleared")


func test_an_errors_context_goes_under_it_and_can_be_left_out() -> void:
	# [level, tag, message, context]: two kept before an error, with a record
	# that passed between them, and one whose error never came (a crash).
	var lines: Array[Array] = [
		["INFO", "T", "a", true],
		["WARNING", "T", "w", false],
		["INFO", "T", "b", true],
		["ERROR", "E", "e1", false],
		["INFO", "T", "c", true],
	]
	var records := LogRecords.new()
	var filter := LogFilter.new()
	for i in lines.size():
		var line: Array = lines[i]
		var record := {"timestamp": "t", "tag": line[1], "level": line[0], "message": line[2],
				"ticks_msec": 1}
		if line[3]:
			record[LogNames.CONTEXT_MEMBER] = true
		records.add_line(JSON.stringify(record))
		if i == 2:
			filter.configure(records, 0, "", "")
			check_eq(filter.shown, PackedInt32Array([1, 0, 2]), "before their error: last")
	filter.update(records)
	check_eq(filter.shown, PackedInt32Array([1, 3, 0, 2, 4]), "under their error, as records come")
	check_eq(records.contexts, PackedByteArray([1, 0, 1, 0, 1]), "marks")
	check_eq(records.error_contexts, {3: PackedInt32Array([0, 2])}, "the error's context")
	check_eq(records.record(0).get(LogNames.CONTEXT_MEMBER), true, "the mark in the record shown")
	check(not records.extra_members.has(0), "the mark is no extra member")
	# [min level, tag, shown context, shown]
	var cases := [
		[0, "", true, [1, 3, 0, 2, 4]],
		[0, "", false, [1, 3]],
		# The error not shown, its context in its place.
		[0, "T", true, [1, 0, 2, 4]],
		[2, "", true, [1, 3]],
	]
	for c: Array in cases:
		filter.show_context = c[2]
		filter.configure(records, c[0], c[1], "")
		check_eq(filter.shown, PackedInt32Array(c[3]),
				"level >= %d, tag '%s', context %s" % [c[0], c[1], c[2]])
	filter.show_context = false
	filter.configure(records, 0, "", "")
	check_eq(filter.tag_counts[records.tag_id("T")], 1,
			"records of the context left out of the counts too")
	records.add_line('{"timestamp":"t","tag":"T","level":"INFO","message":"m","ticks_msec":1,'
			+ '"context":"yes"}')
	check_eq(records.contexts[5], 0, "a context member that is not true marks nothing")
	check_eq(records.extra_members.get(5), {"context": "yes"}, "and stays an extra member")


func test_the_run_filter_and_the_tag_counts_follow_run_and_level() -> void:
	var records := LogRecords.new()
	# Run 0: 3 records, run 1: 4 records.
	var rows := [[9000, "INFO", "Net"], [9100, "ERROR", "Net"], [9200, "VERBOSE", "UI"],
			[10, "INFO", "UI"], [20, "WARNING", "UI"], [30, "ERROR", "Net"], [40, "VERBOSE", "Net"]]
	for row: Array in rows:
		records.add_line(_record(row[0], row[1], row[2]))
	var filter := LogFilter.new()
	# [run, min level, tag, shown, Net count, UI count, summary]
	var cases := [
		[LogFilter.ALL_RUNS, 0, "", [0, 1, 2, 3, 4, 5, 6], 4, 3, "7 of 7 records shown"],
		[0, 0, "", [0, 1, 2], 2, 1, "3 of 3 records shown"],
		[1, 0, "", [3, 4, 5, 6], 2, 2, "4 of 4 records shown"],
		[1, 2, "", [4, 5], 1, 1, "2 of 4 records shown"],
		[LogFilter.ALL_RUNS, 3, "", [1, 5], 2, 0, "2 of 7 records shown"],
		[1, 1, "UI", [3, 4], 1, 2, "2 of 4 records shown"],
		[5, 0, "", [], 0, 0, "0 of 7 records shown"],
	]
	for c: Array in cases:
		filter.configure(records, c[1], c[2], "", c[0])
		var what := "run %d, level >= %d, tag '%s'" % [c[0], c[1], c[2]]
		check_eq(filter.shown, PackedInt32Array(c[3]), what)
		check_eq([filter.tag_count(records, "Net"), filter.tag_count(records, "UI")], [c[4], c[5]],
				"tag counts with " + what)
		check_eq(filter.summary(records), c[6], "summary with " + what)
	# The last run grows as records come; an older run does not.
	filter.configure(records, 0, "", "", 1)
	var older := LogFilter.new()
	older.configure(records, 0, "", "", 0)
	records.add_line(_record(50, "INFO", "New"))
	check(filter.update(records), "the run shown grew")
	check_eq(filter.shown, PackedInt32Array([3, 4, 5, 6, 7]), "the newest record in the last run")
	check_eq(filter.tag_count(records, "New"), 1, "a new tag is counted")
	check(not older.update(records), "an older run did not grow")
	records.add_line(_record(5, "INFO", "New", "2025-03-14T10:00:00Z"))
	check(not filter.update(records), "a record of a newer run is not in the run shown")


func test_times_and_places_as_the_panel_shows_them() -> void:
	check_eq(LogRecords.short_time("2025-03-14T09:26:53Z"), "09:26:53", "time of day")
	check_eq(LogRecords.short_time("not a time"), "not a time", "another text as it is")
	var records := LogRecords.new()
	records.add_line(NETWORK, "res://main.gd", 20, "_tick")
	records.add_line(PLAIN, "res://main.gd", 0, "")
	records.add_line(PLAIN)
	check_eq(records.date_text(0), "2025-03-14 09:26:53 UTC, ticks 15234", "the full date")
	check_eq([records.source_text(0), records.source_text(1), records.source_text(2)],
			["res://main.gd:20 @ _tick()", "res://main.gd", ""], "where records were made")
	# A file record's own "source" member; one of another shape is only shown.
	var sourced := (PLAIN.trim_suffix("}")
			+ ',"source":{"file":"res://player.gd","line":42,"function":"hurt"}}')
	records.add_line(sourced)
	records.add_line(PLAIN.trim_suffix("}") + ',"source":{"file":"res://player.gd","line":"42"}}')
	records.add_line(sourced, "res://live.gd", 7, "tick")
	check_eq([records.source_text(3), records.source_text(4), records.source_text(5)],
			["res://player.gd:42 @ hurt()", "", "res://live.gd:7 @ tick()"],
			"a record's own source")
	check_eq(records.record(3).get("source"),
			{"file": "res://player.gd", "line": 42.0, "function": "hurt"}, "the source member kept")
	# An engine error's backtrace, as the engine formats it: its frames, innermost first.
	var backtrace := ("GDScript backtrace (most recent call first):\n"
			+ "    [0] hurt (res://player.gd:42)\n"
			+ "    [1] _on_hit (res://enemies/boss fight.gd:7)")
	records.add_line(JSON.stringify({"timestamp": "t", "tag": "Engine", "level": "ERROR",
			"message": "m", "ticks_msec": 1,
			"attached": {"script_backtrace": backtrace}}))
	check_eq(records.backtrace_frames(records.size() - 1),
			[{"function": "hurt", "file": "res://player.gd", "line": 42},
			{"function": "_on_hit", "file": "res://enemies/boss fight.gd",
					"line": 7}] as Array[Dictionary], "the frames of a backtrace")
	check_eq(records.backtrace_frames(0), [] as Array[Dictionary], "no backtrace, no frames")


func test_a_session_takes_records_messages_and_counts_what_did_not_arrive() -> void:
	capture.clear()
	var session := LogSession.new()
	session.start()
	check(session.active, "a started session is active")
	session.take(_message(0, [_sourced(NETWORK, "res://main.gd", 12, "_ready")]))
	session.take(_message(1, [PLAIN, PLAIN]))
	check(session.has_pending(), "messages wait to be read")
	check_eq(session.records.size(), 0, "nothing parsed as it arrives")
	check_eq(session.read_pending(), 3, "a record and a group read")
	check(not session.has_pending(), "nothing left")
	check_eq([session.dropped, session.dropped_text()], [0, ""], "nothing dropped")
	# Records 3 to 6 were dropped on the way.
	session.take(_message(7, [_sourced(PLAIN, "res://a.gd", 3, "f")]))
	check_eq(session.read_pending(), 1, "a record after a gap")
	check_eq(session.dropped, 4, "the gap is counted")
	check_eq(session.dropped_text(),
			"4 records did not arrive (the debugger's message queue was full)", "the gap told")
	check_eq(session.next_sequence, 8, "the next sequence")
	var records := session.records
	check_eq(records.size(), 4, "records")
	check_eq([records.source_files[0], records.source_lines[0], records.source_functions[0]],
			["res://main.gd", 12, "_ready"],
			"where the first was made")
	check_eq(records.source_text(3), "res://a.gd:3 @ f()", "where the last was made")
	var network: Dictionary = JSON.parse_string(NETWORK).merged({"ticks_msec": 15234}, true)
	check_eq(records.record(0).merged({}, true),
			network.merged({"source": {"file": "res://main.gd", "line": 12.0,
			"function": "_ready"}}),
			"the record as sent")
	# Malformed messages and lines are lines that are not records; the rest is taken.
	var bad_messages := [[], ["0", PackedByteArray(), 0], [0], [0, "x", 0],
			[8, [[PLAIN, "", 0, ""]]], _message(3, [PLAIN])]
	for message: Array in bad_messages:
		session.take(message)
	check(not session.has_pending(), "a malformed message is not queued")
	session.take(_message(8, ["text", "{", PLAIN]))
	check_eq(session.read_pending(), 1, "the good line of a mixed message")
	check_eq(records.bad_lines.size(), bad_messages.size() + 2,
			"each malformed message or line is a bad line")
	check_eq(session.dropped, 4, "a malformed line is not a dropped record")
	# A record in parts, then one whose middle part was lost: it is counted,
	# and the record after it in the same message is taken.
	var whole := (_sourced(NETWORK, "res://big.gd", 1, "big") + "\n").to_utf8_buffer()
	var thirds: Array[PackedByteArray] = [whole.slice(0, 40), whole.slice(40, 80), whole.slice(80)]
	session.take([11, thirds[0], 0])
	session.take([11, thirds[1], 40])
	check(not session.has_pending(), "a record waits for its last part")
	session.take([11, thirds[2], 80])
	check_eq(session.read_pending(), 1, "a record from its parts")
	check_eq(records.source_text(records.size() - 1), "res://big.gd:1 @ big()",
			"the record joined whole")
	session.take([12, thirds[0], 0])
	var rest: PackedByteArray = thirds[2].duplicate()
	rest.append_array((PLAIN + "\n").to_utf8_buffer())
	session.take([12, rest, 80])
	check_eq(session.read_pending(), 1, "the record after a lost part")
	check_eq([session.dropped, session.next_sequence], [5, 14],
			"a record whose part was lost is counted")
	session.take(_message(14, [PLAIN]))
	session.clear()
	check_eq([records.size(), session.dropped, session.next_sequence, session.has_pending()],
			[0, 0, 15, false],
			"cleared, with what waited; the count goes on")
	session.take(_message(15, [PLAIN]))
	check_eq(session.read_pending(), 1, "records after a clear")
	check_eq(session.dropped, 0, "nothing dropped after a clear")
	session.stop()
	check(not session.active, "stopped")
	check_eq(records.size(), 1, "the records stay after a stop")
	session.start()
	check_eq([records.size(), session.next_sequence], [0, 0], "a new run starts afresh")
	_nothing_printed("sessions")


func test_a_flood_of_live_records_is_read_a_budget_at_a_time() -> void:
	var session := LogSession.new()
	session.start()
	var lines: Array[String] = []
	for i in 3000:
		lines.append(JSON.stringify({"timestamp": "t", "tag": "Flood", "level": "INFO",
				"message": "m%d" % i, "ticks_msec": i}))
	session.take(_message(0, lines))
	session.take(_message(3000, lines.slice(0, 10)))
	var reads := 0
	var order_kept := true
	while session.has_pending() and reads < 10000:
		var before := session.records.size()
		session.read_pending(0)
		reads += 1
		order_kept = order_kept and session.records.size() > before
	check(reads > 1, "read over several calls (%d)" % reads)
	check(order_kept, "each call read some")
	check_eq(session.records.size(), 3010, "every record read")
	check_eq([session.records.messages[0], session.records.messages[2999],
			session.records.messages[3009]], ["m0", "m2999", "m9"],
			"in the order sent")


## The data of a records message holding `lines` whole.
static func _message(first: int, lines: Array) -> Array:
	return [first, ("\n".join(PackedStringArray(lines)) + "\n").to_utf8_buffer(), 0]


## `line` with the "source" member a live record carries.
static func _sourced(line: String, file: String, at: int, function: String) -> String:
	return (line.trim_suffix("}")
			+ ',"source":%s}' % JSON.stringify({"file": file, "line": at, "function": function}, "",
			false))


func test_the_files_of_one_log_path_are_listed_together() -> void:
	var dir := "user://viewer_files"
	DirAccess.make_dir_recursive_absolute(dir)
	for file in DirAccess.get_files_at(dir):
		DirAccess.remove_absolute(dir.path_join(file))
	var names: PackedStringArray = ["game-10.jsonl", "game.2.jsonl", "game-2.jsonl", "game.jsonl",
			"game-2.1.jsonl",
			"game.1.jsonl", "other.jsonl", "game-1.jsonl", "game-02.jsonl", "game.0.jsonl",
			"game-x.jsonl", "game.jsonl.bak",
			"game-3.jsonl.tmp", "game.10.jsonl", "gamer.jsonl", "game-editor.jsonl",
			"game-editor.1.jsonl", "game-editors.jsonl"]
	for name in names:
		FileAccess.open(dir.path_join(name), FileAccess.WRITE).store_string("")
	var expected := PackedStringArray()
	for name: String in ["game.jsonl", "game.10.jsonl", "game.2.jsonl", "game.1.jsonl",
			"game-2.jsonl", "game-2.1.jsonl", "game-10.jsonl",
			"game-editor.jsonl", "game-editor.1.jsonl"]:
		expected.append(dir.path_join(name))
	check_eq(LogFiles.files_of(dir.path_join("game.jsonl")), expected, "the files of one log path")
	DirAccess.remove_absolute(dir.path_join("game.jsonl"))
	check_eq(LogFiles.files_of(dir.path_join("game.jsonl")), expected,
			"the log path is listed before it exists")
	check_eq(LogFiles.files_of("user://no_such_folder/game.jsonl"),
			PackedStringArray(["user://no_such_folder/game.jsonl"]),
			"a missing folder")
	# [file, log file name, instance and rotation]
	var cases := [
		["game.jsonl", "game.jsonl", [1, 0]],
		["game-3.jsonl", "game.jsonl", [3, 0]],
		["game-3.12.jsonl", "game.jsonl", [3, 12]],
		["game.4.jsonl", "game.jsonl", [1, 4]],
		["game-1.jsonl", "game.jsonl", []],
		["game-3.0.jsonl", "game.jsonl", []],
		["game.jsonl", "game", []],
		["game", "game", [1, 0]],
		["game-2", "game", [2, 0]],
		["game-2.3", "game", [2, 3]],
		["game.3", "game", [1, 3]],
		["my.game-2.log", "my.game.log", [2, 0]],
		["game-2.jsonl", "game-2.jsonl", [1, 0]],
		["game-2-2.jsonl", "game-2.jsonl", [2, 0]],
		["game-editor.jsonl", "game.jsonl", [LogFiles.EDITOR_INSTANCE, 0]],
		["game-editor.2.jsonl", "game.jsonl", [LogFiles.EDITOR_INSTANCE, 2]],
		["game-editor", "game", [LogFiles.EDITOR_INSTANCE, 0]],
	]
	for c: Array in cases:
		check_eq(LogFiles.numbers_of(c[0], c[1]), PackedInt32Array(c[2]),
				"%s among the files of %s" % [c[0], c[1]])
	check_eq([LogFiles.label_of("user://l/game.jsonl", "user://l/game.jsonl"),
			LogFiles.label_of("user://l/game-2.jsonl", "user://l/game.jsonl"),
			LogFiles.label_of("user://l/game-2.1.jsonl", "user://l/game.jsonl"),
			LogFiles.label_of("/tmp/sent.jsonl", "user://l/game.jsonl"),
			LogFiles.label_of("user://l/game-editor.jsonl", "user://l/game.jsonl")],
			["game.jsonl", "game-2.jsonl (instance 2)", "game-2.1.jsonl (instance 2, older)",
					"sent.jsonl", "game-editor.jsonl (the editor's)"],
			"labels")


func test_the_reader_leaves_save_and_swap_as_it_found_it() -> void:
	# With save-and-swap on, a file opened to write keeps its old content until
	# it is closed: that tells whether it is on (the engine has no getter).
	var path := "user://viewer_swap.jsonl"
	_write(path, [PLAIN])
	LogSource.saves_and_swaps = true
	OS.set_use_file_access_save_and_swap(true)
	var source := LogSource.new()
	source.open(path)
	source.read_all()
	check_eq(source.records.size(), 1, "read with save-and-swap on")
	var file := FileAccess.open(path, FileAccess.WRITE)
	file.store_string("new\n")
	check_eq(FileAccess.get_file_as_bytes(path).size(), PLAIN.length() + 1,
			"save-and-swap is on again after the read")
	file.close()
	OS.set_use_file_access_save_and_swap(false)
	LogSource.saves_and_swaps = false
	check_eq(FileAccess.get_file_as_string(path), "new\n", "the swapped file")
