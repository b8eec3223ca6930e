## Enables the sorvic_logger plugin in a running editor, checks its "Log" panel
## on a log of known content, disables it and checks that nothing is left.
## Prints "N passed, N failed" and quits the editor with the result.
## Runs only with the user argument --check-viewer, not in the import passes.
## With --bench-viewer instead it times the panel on a log of 100 000 records
## (read across frames as in use, then a filter change) and prints the figures:
##   godot --headless --editor --path <laid-out project> -- --bench-viewer
@tool
extends EditorPlugin

const PLUGIN := "sorvic_logger"
const PANEL_NAME := "SorvicLogPanel"
const ADDON_DIR := "res://addons/sorvic_logger/"
const LOG_PATH_SETTING := "sorvic_logger/general/log_path"
## An earlier run (two records), then the last run: INFO Network, WARNING
## Player, ERROR Player, VERBOSE Boot, INFO Network, with two lines that are
## not records.
const EARLIER_RUN: PackedStringArray = [
	'{"timestamp":"2025-03-14T08:00:00Z","tag":"Boot","level":"INFO","message":"Earlier",'
			+ '"ticks_msec":50000}',
	'{"timestamp":"2025-03-14T08:00:10Z","tag":"Boot","level":"INFO","message":"Earlier end",'
			+ '"ticks_msec":60000}',
]
const FIXTURE: PackedStringArray = [
	'{"timestamp":"2025-03-14T09:26:53Z","tag":"Network","level":"INFO","message":"Connected",'
			+ '"ticks_msec":15234,"attached":{"port":"8080"}}',
	'{"timestamp":"2025-03-14T09:26:54Z","tag":"Player","level":"WARNING","message":"Low health",'
			+ '"ticks_msec":16000}',
	"not a record",
	'{"timestamp":"2025-03-14T09:26:55Z","tag":"Player","level":"ERROR",'
			+ '"message":"Fell through the floor","ticks_msec":17000}',
	'{"timestamp":"2025-03-14T09:26:56Z","tag":"Boot","level":"VERBOSE","message":"Step",'
			+ '"ticks_msec":18000}',
	'{"timestamp":"2025-03-14T09:26:57Z","tag":"Network","level":"INFO","message":"Größe",'
			+ '"ticks_msec":19000}',
	'{"tag":"Network"}',
]
const StandInGame := preload("res://stand_in/game.gd")
const LoggingGame := preload("res://stand_in/logging_game.gd")
## Defined by a library that sends live records (and can put a record's source in the file).
const LIVE_LIBRARY_SETTING := "sorvic_logger/files/record_source"


class Errors:
	extends Logger

	var _lock := Mutex.new()
	var texts: PackedStringArray = []

	func _log_error(function: String, file: String, line: int, code: String, rationale: String,
			_editor_notify: bool, _error_type: int,
			_script_backtraces: Array[ScriptBacktrace]) -> void:
		_lock.lock()
		texts.append("%s %s (%s at %s:%d)" % [code, rationale, function, file, line])
		_lock.unlock()


var _passed := 0
var _failed := 0
var _errors := Errors.new()


func _enter_tree() -> void:
	if OS.get_cmdline_user_args().has("--check-viewer"):
		_run.call_deferred()
	elif OS.get_cmdline_user_args().has("--bench-viewer"):
		_bench.call_deferred()


func check(ok: bool, what: String) -> void:
	if ok:
		_passed += 1
		print("PASS ", what)
	else:
		_failed += 1
		print("FAIL ", what)


func check_eq(actual: Variant, expected: Variant, what: String) -> void:
	check(typeof(actual) == typeof(expected) and actual == expected,
			"%s (got %s, expected %s)" % [what, var_to_str(actual), var_to_str(expected)])


func _frames(count: int) -> void:
	for i in count:
		await get_tree().process_frame


func _run() -> void:
	print("sorvic_logger editor check")
	await _frames(5)
	# The project sets a log path of its own: the game's log is there.
	var log_path: String = ProjectSettings.get_setting(LOG_PATH_SETTING)
	check(log_path != Engine.get_singleton(&"Log").call(&"default_path"),
			"the project sets a log path of its own")
	DirAccess.make_dir_recursive_absolute(log_path.get_base_dir())
	var file := FileAccess.open(log_path, FileAccess.WRITE)
	file.store_string("\n".join(EARLIER_RUN + FIXTURE) + "\n")
	file.close()
	# A second instance's file and a rotated one, listed with it.
	var second := log_path.get_basename() + "-2.jsonl"
	var rotated := log_path.get_basename() + ".1.jsonl"
	for other: String in [second, rotated]:
		FileAccess.open(other, FileAccess.WRITE).store_string(EARLIER_RUN[0] + "\n")

	var nodes_before := _counted_nodes()
	OS.add_logger(_errors)
	EditorInterface.set_plugin_enabled(PLUGIN, true)
	check(EditorInterface.is_plugin_enabled(PLUGIN), "plugin enabled")
	var panel: Control = EditorInterface.get_base_control().find_child(PANEL_NAME, true, false)
	check(panel != null, "panel is in the editor")
	check_eq(_log_buttons(), 1, "bottom panel button \"Log\"")
	if panel == null:
		_finish()
		return
	var view: OptionButton = panel.get(&"view_option")
	# The editor's own file, where its entries made one, comes after these.
	check_eq(_items(view).slice(0, 3),
			PackedStringArray(["editor_check.jsonl", "editor_check.1.jsonl (older)",
			"editor_check-2.jsonl (instance 2)"]),
			"the files of the log path")
	check_eq(view.get_item_text(view.selected), "editor_check.jsonl",
			"the panel shows the project's log, by its file name")
	check_eq(view.tooltip_text, ProjectSettings.globalize_path(log_path), "the whole path on hover")
	make_bottom_panel_item_visible(panel)
	var frames := 0
	while panel.call(&"is_loading") and frames < 600:
		await _frames(1)
		frames += 1
	await _frames(2)
	var status: Label = panel.get(&"status_label")
	var table: Control = panel.get(&"table")
	check_eq(status.text, "5 of 5 records shown, 2 lines were not records",
			"status line of the default log: its last run")
	var runs: OptionButton = panel.get(&"filter_bar").get(&"run_option")
	check_eq(_items(runs),
			PackedStringArray(["All runs (2)", "Run 1, 08:00:00, 2 records",
			"Run 2, 09:26:53, 5 records"]), "the runs of the file")
	check_eq(runs.selected, 2, "the last run is chosen")
	runs.select(0)
	runs.item_selected.emit(0)
	check_eq(status.text, "7 of 7 records shown, 2 lines were not records", "all runs")
	runs.select(2)
	runs.item_selected.emit(2)
	check_eq((table.get(&"shown") as PackedInt32Array), PackedInt32Array([2, 3, 4, 5, 6]),
			"rows of the last run")
	var in_view: int = table.call(&"rows_in_view")
	check(in_view > 1, "table has room for rows (%d)" % in_view)
	check_eq(table.call(&"drawn_row_count"), mini(5, in_view), "rows drawn")
	check_eq(table.get_child_count(true), 1, "the table holds no node per row")
	# The editor's default 1152-pixel window: the panel must not need more
	# than the Output panel, or the centre column grows out of the window.
	var centre := _centre_column(panel)
	var with_log := centre.get_combined_minimum_size().x
	var output := EditorInterface.get_base_control().find_children("*", "EditorLog", true, false)
	var with_output := -1.0
	if not output.is_empty():
		make_bottom_panel_item_visible(output[0])
		await _frames(1)
		with_output = centre.get_combined_minimum_size().x
		make_bottom_panel_item_visible(panel)
		await _frames(1)
	print("centre column needs %.0f px with the Log panel (which needs %.0f), %.0f with Output"
			% [with_log, panel.get_combined_minimum_size().x, with_output])
	check(with_log <= with_output,
			"the Log panel widens the centre column no more than Output (%.0f, %.0f)" % [with_log,
			with_output])

	check_eq(table.call(&"first_row"), maxi(0, 5 - in_view), "the newest record is in view")
	var bad_lines_button: Button = panel.get(&"bad_lines_button")
	check(bad_lines_button.visible, "the lines that are not records can be listed")
	bad_lines_button.pressed.emit()
	check_eq((panel.get(&"bad_lines_text") as TextEdit).text,
			"line 5: not JSON: not a record\nline 9: no \"timestamp\": {\"tag\":\"Network\"}",
			"the list of lines that are not records")
	(panel.get(&"bad_lines_dialog") as AcceptDialog).hide()
	(panel.get(&"open_button") as Button).pressed.emit()
	var file_dialog: FileDialog = panel.get(&"file_dialog")
	check_eq(file_dialog.current_dir, ProjectSettings.globalize_path(log_path.get_base_dir()),
			"Open… starts in the log's folder")
	var first_filters := file_dialog.find_children("*", "OptionButton", true, false).map(
			func(o: OptionButton) -> String: return o.get_item_text(0) if o.item_count > 0 else "")
	check(first_filters.any(func(t: String) -> bool:
		return t.begins_with("JSON Lines logs (*.jsonl)")),
			"Open… lists *.jsonl first (%s)" % [first_filters])
	file_dialog.hide()

	# A file of another instance that turns up is listed.
	FileAccess.open(log_path.get_basename() + "-3.jsonl",
			FileAccess.WRITE).store_string(EARLIER_RUN[0] + "\n")
	await _until(func() -> bool: return _items(view).has("editor_check-3.jsonl (instance 3)"), 5000)
	check(_items(view).has("editor_check-3.jsonl (instance 3)"),
			"a new instance's file is listed: %s" % _items(view))
	check_eq(view.get_item_text(view.selected), "editor_check.jsonl", "the file shown stays chosen")

	# Scrolled up, the view stays put while records are appended, and Follow is off.
	var follow: CheckButton = panel.get(&"follow_button")
	(table.get(&"_scroll") as ScrollBar).value = 0
	check(not follow.button_pressed or in_view >= 5, "scrolled up: Follow is off")
	_append(log_path, '{"timestamp":"2025-03-14T09:26:58Z","tag":"Boot","level":"INFO",'
			+ '"message":"Ready","ticks_msec":19500}')
	await _until(func() -> bool: return status.text.begins_with("6 of 6"))
	check_eq(status.text, "6 of 6 records shown, 2 lines were not records",
			"appended record followed")
	check_eq(table.call(&"first_row"), 0, "the view stays where the user scrolled")
	follow.button_pressed = true
	check_eq(table.call(&"first_row"), maxi(0, 6 - in_view), "Follow: back at the newest record")

	table.call(&"select", 4)
	var detail: TextEdit = panel.get(&"detail").get(&"record_text")
	check_eq(JSON.parse_string(detail.text), JSON.parse_string(FIXTURE[3]),
			"the selected record in full")
	check(detail.text.begins_with("{\n  \"timestamp\""),
			"the selected record indented: " + detail.text.c_escape())
	check_eq((panel.get(&"detail").get(&"date_label") as Label).text,
			"2025-03-14 09:26:55 UTC, ticks 17000", "the full date in the details")
	check(not (panel.get(&"detail").get(&"source_button") as Control).visible,
			"a file's record has no place to open")
	check(not (panel.get(&"detail").get(&"copy_button") as Button).disabled, "Copy is offered")

	var search: LineEdit = panel.get(&"filter_bar").get(&"search_edit")
	search.text = "PLAYER"
	search.text_changed.emit(search.text)
	check_eq(status.text, "2 of 6 records shown, 2 lines were not records",
			"status line with a text search")
	check_eq(table.get(&"selected"), 4, "the selection stays while its row is shown")
	var levels: Array = panel.get(&"filter_bar").get(&"level_buttons")
	check_eq(levels.map(func(b: Button) -> String: return b.text),
			["VERBOSE 1", "INFO 3", "WARNING 1", "ERROR 1", "FATAL 0"],
			"a toggle for each level, with the run's count")
	# ERROR and above: the levels below left out.
	for below in 3:
		(levels[below] as Button).button_pressed = false
	check_eq(status.text, "1 of 6 records shown, 2 lines were not records",
			"status line with search and level")
	check_eq(table.get(&"shown"), PackedInt32Array([4]), "the ERROR record is the one shown")
	check_eq(table.get(&"selected"), 4,
			"the selection stays through a level change that keeps its row")
	var tags: OptionButton = panel.get(&"filter_bar").get(&"tag_option")
	check_eq(_items(tags),
			PackedStringArray(["All tags (1)", "Player (1)", "Boot (0)", "Network (0)"]),
			"tag counts follow the level")
	search.text = "network"
	search.text_changed.emit(search.text)
	check_eq(table.get(&"selected"), -1, "a filter that hides the selected row drops the selection")
	check_eq(detail.text, "", "and its details")
	search.text = "PLAYER"
	search.text_changed.emit(search.text)

	# Following goes on through the filters.
	_append(log_path, '{"timestamp":"2025-03-14T09:26:59Z","tag":"Player","level":"FATAL",'
			+ '"message":"Gone","ticks_msec":20000}')
	await _until(func() -> bool: return status.text.begins_with("2 of"))
	check_eq(status.text, "2 of 7 records shown, 2 lines were not records",
			"appended record shown through the filters")
	for below in 3:
		(levels[below] as Button).button_pressed = true
	search.text = ""
	search.text_changed.emit(search.text)
	# One tag, then a second with Ctrl, then all again.
	var chosen_tags := [["Network", false, "2 of 7"], ["Player", true, "5 of 7"],
			["All tags", false, "7 of 7"]]
	for choice: Array in chosen_tags:
		var at := Array(_items(tags)).find_custom(func(t: String) -> bool:
			return t.begins_with(choice[0] + " ("))
		var ctrl := InputEventKey.new()
		ctrl.keycode = KEY_CTRL
		ctrl.pressed = choice[1]
		Input.parse_input_event(ctrl)
		Input.flush_buffered_events()
		tags.select(at)
		tags.item_selected.emit(at)
		check(status.text.begins_with(choice[2]),
				"%s%s: %s" % ["Ctrl and " if choice[1] else "", choice[0], status.text])
	var release := InputEventKey.new()
	release.keycode = KEY_CTRL
	Input.parse_input_event(release)
	Input.flush_buffered_events()

	await _check_live(panel, log_path)
	await _check_library_live(panel, log_path)
	await _check_two_instances(panel, log_path)
	check_eq(_errors.texts, PackedStringArray(), "engine errors while the panel was on")

	EditorInterface.set_plugin_enabled(PLUGIN, false)
	await _frames(3)
	check(not EditorInterface.is_plugin_enabled(PLUGIN), "plugin disabled")
	check(not is_instance_valid(panel), "panel freed")
	check(EditorInterface.get_base_control().find_child(PANEL_NAME, true, false) == null,
			"no panel in the editor")
	check_eq(_log_buttons(), 0, "bottom panel button \"Log\" after disabling")
	check_eq(_addon_nodes(get_tree().root), 0, "nodes with the addon's scripts after disabling")
	check_eq(_counted_nodes(), nodes_before, "node count back to before enabling")
	check_eq(_errors.texts, PackedStringArray(), "engine errors while disabling")
	_finish()


## Plays the stand-in game: its records show live in Session 1, named by its
## instance and start, stay after Stop, a record opens its script line and
## its backtrace's frames; a session of a later run is kept apart from the
## previous run's; Clear empties a session; the file is one choice away.
func _check_live(panel: Control, log_path: String) -> void:
	var view: OptionButton = panel.get(&"view_option")
	var status: Label = panel.get(&"status_label")
	var table: Control = panel.get(&"table")
	EditorInterface.play_main_scene()
	await _until(func() -> bool: return status.text.contains("5 of 5"), 20000)
	check_eq(panel.get(&"session_shown"), 0, "a run from the editor is shown live")
	var debugger: EditorDebuggerPlugin = panel.get(&"debugger")
	var first: RefCounted = debugger.call(&"session", 0)
	var name: String = first.call(&"name_text")
	check(name.begins_with("Instance 1 · ") and name.length() == "Instance 1 · 00:00:00".length(),
			"the stand-in game (no file) named by its instance and start: " + name)
	check_eq(status.text, name + " (running): 5 of 5 records shown, 1 record did not arrive "
			+ "(the debugger's message queue was full)",
			"the running game's records, and the one that did not arrive")
	check_eq(view.get_item_text(view.selected), name + " (running)", "the view names the session")
	# The status follows the debugger to a break and on.
	debugger.call(&"_on_break", 0, true)
	check(status.text.begins_with(name + " (at a break): ")
			and view.get_item_text(view.selected) == name + " (at a break)",
			"at a break: " + status.text)
	debugger.call(&"_on_break", 0, false)
	check(status.text.begins_with(name + " (running): "), "going on: " + status.text)
	check(not (panel.get(&"filter_bar").get(&"run_option") as Control).visible,
			"a session has no choice of runs")
	check_eq(table.get(&"shown"), PackedInt32Array([0, 1, 2, 3, 4]), "the session's rows")
	table.call(&"select", 3)
	var source_button: LinkButton = panel.get(&"detail").get(&"source_button")
	var where := "%s:%d @ %s()" % [StandInGame.SCRIPT_PATH, StandInGame.SOURCE_LINE,
			StandInGame.SOURCE_FUNCTION]
	check(source_button.visible, "a live record shows where it was made")
	check_eq(source_button.text, where, "the place in the details")
	var record_text := (panel.get(&"detail").get(&"record_text") as TextEdit).text
	check(JSON.parse_string(record_text).attached.has("script_backtrace"),
			"the script backtrace in the details")
	await _frames(1)
	var frames: Array = (panel.get(&"detail").get(&"frames_box") as Node).get_children().map(
			func(link: LinkButton) -> String: return link.text)
	check_eq(frames, ["_send (game.gd:30)"], "its frames, each a link to its line")
	table.emit_signal(&"record_activated", 3)
	await _frames(2)
	var script_editor := EditorInterface.get_script_editor()
	var current := script_editor.get_current_script()
	check_eq(current.resource_path if current != null else "", StandInGame.SCRIPT_PATH,
			"a double-click opens the record's script")
	var code := (script_editor.get_current_editor().get_base_editor() as CodeEdit
			if script_editor.get_current_editor() != null else null)
	check_eq(code.get_caret_line() + 1 if code != null else -1, StandInGame.SOURCE_LINE,
			"at the record's line")
	check(script_editor.is_visible_in_tree(), "the Script screen is shown")
	table.call(&"select", 1)
	check(not source_button.visible, "a record from C++ has no script place")

	EditorInterface.stop_playing_scene()
	await _until(func() -> bool: return status.text.contains("(stopped)"), 5000)
	# Its file is looked for a few times: the game's last batch may come late.
	await _until(func() -> bool: return status.text.contains("not on this machine"), 10000)
	check_eq(status.text, name + " (stopped): 5 of 5 records shown, 1 record did not arrive "
			+ "(the debugger's message queue was full), "
			+ "its file is not on this machine: records of its last moments may be missing",
			"the records stay after Stop")
	check_eq(view.get_item_text(view.selected), name + " (stopped)",
			"the view names the stopped session")

	# The next run (here its instance 2 alone) is a session of its own; the previous run's stays.
	debugger.call(&"_on_started", 1)
	debugger.call(&"_capture", "sorvic_logger:records",
			[0, (EARLIER_RUN[0] + "\n").to_utf8_buffer(), 0], 1)
	await _frames(2)
	check_eq(panel.get(&"session_shown"), 1, "a run that starts while none runs is shown")
	var second_name: String = debugger.call(&"session", 1).call(&"name_text")
	check_eq(status.text, second_name + " (running): 1 of 1 records shown",
			"the second session's records")
	check_eq(_items(view).slice(-2),
			PackedStringArray([name + " (previous run)", second_name + " (running)"]),
			"both sessions to choose")
	check((panel.get(&"forget_button") as Control).visible, "the previous run can be forgotten")
	view.select(view.item_count - 2)
	view.item_selected.emit(view.item_count - 2)
	check(status.text.begins_with(name + " (previous run): 5 of 5 records"),
			"the first session kept apart: " + status.text)
	(panel.get(&"clear_button") as Button).pressed.emit()
	await _frames(1)
	check(status.text.begins_with(name + " (previous run): 0 of 0 records shown"),
			"Clear empties the session: " + status.text)
	debugger.call(&"_on_stopped", 1)
	(panel.get(&"forget_button") as Button).pressed.emit()
	var left: Array = debugger.get(&"sessions")
	check_eq(left.size(), 1, "the previous run forgotten")
	check_eq(_items(view).slice(-1),
			PackedStringArray([left[0].call(&"name_text") + " (stopped)"] if left.size() == 1
			else []),
			"the later run's session left")
	view.select(0)
	view.item_selected.emit(0)
	await _until(func() -> bool: return not panel.call(&"is_loading"))
	check_eq(status.text, "7 of 7 records shown, 2 lines were not records",
			"the file is one choice away, its last run")
	check_eq(view.tooltip_text, ProjectSettings.globalize_path(log_path), "the file shown again")


## Nodes in the editor, but for those of the script editor, the debugger and
## the scene edited, which grow as the check opens a script and plays the game.
func _counted_nodes() -> int:
	var count := int(Performance.get_monitor(Performance.OBJECT_NODE_COUNT))
	var grown: Array[Node] = [EditorInterface.get_script_editor()]
	grown.append_array(EditorInterface.get_base_control().find_children("*", "EditorDebuggerNode",
			true, false))
	if EditorInterface.get_edited_scene_root() != null:
		grown.append(EditorInterface.get_edited_scene_root())
	for node in grown:
		count -= _subtree_size(node)
	return count


static func _subtree_size(node: Node) -> int:
	var count := 1
	for child in node.get_children(true):
		count += _subtree_size(child)
	return count


## The editor's centre column: the nearest container of the panel that holds the main screen too.
func _centre_column(panel: Control) -> Control:
	var main_screen := EditorInterface.get_editor_main_screen()
	var node: Node = panel.get_parent()
	while node != null and not node.is_ancestor_of(main_screen):
		node = node.get_parent()
	return node as Control


## Plays a game that logs through the library: its records show live with
## where they were made, stay after Stop, and the kill leaves all of them in
## the file, which the file view shows as its last run.
func _check_library_live(panel: Control, log_path: String) -> void:
	if not ProjectSettings.has_setting(LIVE_LIBRARY_SETTING):
		print("SKIP the library's own live records: this build of the library sends none")
		return
	var view: OptionButton = panel.get(&"view_option")
	var status: Label = panel.get(&"status_label")
	EditorInterface.play_custom_scene("res://stand_in/logging_game.tscn")
	await _until(func() -> bool:
		return status.text.contains("(running): 5 of 5") and status.text.contains(" · pid "), 20000)
	var live: RefCounted = panel.call(&"shown_session")
	var name: String = live.call(&"name_text") if live != null else ""
	check_eq(name,
			"Instance 1 · pid %d · %s · %s" % [live.get(&"pid"), log_path.get_file(),
			live.get(&"started")] if live != null else "",
			"the library's session named by its pid and file")
	check(live != null and live.get(&"pid") > 0, "the pid its claim names")
	check_eq(status.text, name + " (running): 5 of 5 records shown", "the library's records live")
	var records: RefCounted = panel.call(&"records")
	check_eq(records.get(&"messages"),
			PackedStringArray(["First", "Second", "Third", "Fourth", "Fifth"]),
			"the library's records in order")
	check_eq(records.get(&"source_lines"), PackedInt32Array(LoggingGame.ENTRY_LINES),
			"the lines they were made at")
	check_eq(records.get(&"source_functions"),
			PackedStringArray(["_ready", "_ready", "_ready", "_last_two", "_last_two"]),
			"the functions they were made in")
	EditorInterface.stop_playing_scene()
	await _until(func() -> bool: return status.text.contains("(stopped)"), 5000)
	check_eq(status.text, name + " (stopped): 5 of 5 records shown",
			"the library's records stay after Stop")
	view.select(0)
	view.item_selected.emit(0)
	await _until(func() -> bool:
		return not panel.call(&"is_loading") and status.text.begins_with("5 of 5"))
	check_eq(status.text, "5 of 5 records shown, 2 lines were not records",
			"the killed game's records in the file, its last run")
	var lines := FileAccess.get_file_as_string(log_path).strip_edges().split("\n")
	check_eq(Array(lines.slice(-5)).map(func(line: String) -> Variant:
		return JSON.parse_string(line).message),
			["First", "Second", "Third", "Fourth", "Fifth"], "all five in the file after the kill")


## Plays the logging game with two instances (Debug > Customize Run Instances,
## which the editor keeps in the project's metadata) and stops it: each
## session is named by its own pid and file, and holds every record of its file.
func _check_two_instances(panel: Control, log_path: String) -> void:
	if not ProjectSettings.has_setting(LIVE_LIBRARY_SETTING):
		return
	if not _set_run_instances(2):
		check(false, "the editor's Customize Run Instances dialog is found")
		return
	var debugger: EditorDebuggerPlugin = panel.get(&"debugger")
	var before: int = (debugger.get(&"sessions") as Array).size()
	EditorInterface.play_custom_scene("res://stand_in/logging_game.tscn")
	var sessions := func() -> Array: return (debugger.get(&"sessions") as Array).slice(before)
	var named := func() -> bool:
		var live: Array = sessions.call()
		return live.size() == 2 and live.all(func(s: RefCounted) -> bool:
			return s.get(&"pid") > 0 and s.get(&"records").size() == 5)
	await _until(named, 30000)
	var live: Array = sessions.call()
	check_eq(live.size(), 2, "a session for each instance")
	check(named.call(), "both named by their pid, with their records: %s"
			% [live.map(func(s: RefCounted) -> String: return s.call(&"name_text"))])
	if live.size() == 2:
		check(live[0].get(&"pid") != live[1].get(&"pid")
				and live[0].get(&"file") != live[1].get(&"file"), "each its own pid and file")
		check_eq([live[0].get(&"instance"), live[1].get(&"instance")], [1, 2],
				"the instance numbers")
	EditorInterface.stop_playing_scene()
	await _until(func() -> bool:
		return live.all(func(s: RefCounted) -> bool:
			return not s.get(&"active") and s.get(&"completing") == 0), 15000)
	for session: RefCounted in live:
		var file: String = session.get(&"file")
		var lines := FileAccess.get_file_as_string(file).strip_edges().split("\n")
		var in_file: Array = Array(lines.slice(-5)).map(func(line: String) -> Variant:
			return JSON.parse_string(line).message)
		check_eq(Array(session.get(&"records").get(&"messages")), in_file,
				"%s after Stop: every record of its file" % session.call(&"name_text"))
	_set_run_instances(1)


## Sets the number of instances a run starts, in the editor's own dialog.
func _set_run_instances(count: int) -> bool:
	var dialogs := EditorInterface.get_base_control().find_children("*", "RunInstancesDialog", true,
			false)
	if dialogs.is_empty():
		return false
	var enable: Array = dialogs[0].find_children("*", "CheckBox", true, false).filter(
			func(box: CheckBox) -> bool: return box.text == "Enable Multiple Instances")
	var spins := dialogs[0].find_children("*", "SpinBox", true, false)
	if enable.is_empty() or spins.is_empty():
		return false
	(enable[0] as CheckBox).button_pressed = count > 1
	(spins[0] as SpinBox).value = count
	return true


func _items(option: OptionButton) -> PackedStringArray:
	var texts := PackedStringArray()
	for i in option.item_count:
		texts.append(option.get_item_text(i))
	return texts


## Appends one line as a running game would.
func _append(path: String, line: String) -> void:
	var file := FileAccess.open(path, FileAccess.READ_WRITE)
	file.seek_end()
	file.store_string(line + "\n")
	file.close()


## Waits until `done` holds, for at most a second (what following promises) or `msec`.
func _until(done: Callable, msec := 1000) -> void:
	var start := Time.get_ticks_msec()
	while not done.call() and Time.get_ticks_msec() - start < msec:
		await _frames(1)


func _finish() -> void:
	OS.remove_logger(_errors)
	print("%d passed, %d failed" % [_passed, _failed])
	get_tree().quit(1 if _failed > 0 else 0)


func _log_buttons() -> int:
	return EditorInterface.get_base_control().find_children("*", "Button", true, false).filter(
			func(b: Button) -> bool: return b.text == "Log" and b.is_inside_tree()).size()


func _addon_nodes(node: Node) -> int:
	var script: Script = node.get_script()
	var count := 1 if script != null and script.resource_path.begins_with(ADDON_DIR) else 0
	for child in node.get_children(true):
		count += _addon_nodes(child)
	return count


func _bench() -> void:
	await _frames(5)
	var log_path: String = ProjectSettings.get_setting(LOG_PATH_SETTING)
	DirAccess.make_dir_recursive_absolute(log_path.get_base_dir())
	var file := FileAccess.open(log_path, FileAccess.WRITE)
	var tags: PackedStringArray = ["Network", "Player", "Enemy", "Inventory", "Save", "Audio"]
	var levels: PackedStringArray = ["VERBOSE", "INFO", "INFO", "INFO", "WARNING", "ERROR"]
	for i in 100000:
		var record := {"timestamp": "2025-03-14T09:%02d:%02dZ" % [(i / 60) % 60, i % 60],
				"tag": tags[i % tags.size()],
				"level": levels[(i * 7) % levels.size()],
				"message": "Opened door %d in the east wing" % i,
				"ticks_msec": 1000 + i * 17}
		if i % 2 == 0:
			record["attached"] = {"door": str(i), "room": "hall_%d" % (i % 50)}
		file.store_line(JSON.stringify(record))
	var size := file.get_length()
	file.close()

	var start := Time.get_ticks_usec()
	EditorInterface.set_plugin_enabled(PLUGIN, true)
	var panel: Control = EditorInterface.get_base_control().find_child(PANEL_NAME, true, false)
	var frames := 0
	var longest := 0
	var frame_start := Time.get_ticks_usec()
	while panel.call(&"is_loading"):
		await _frames(1)
		var now := Time.get_ticks_usec()
		longest = maxi(longest, now - frame_start)
		frame_start = now
		frames += 1
	var load_usec := Time.get_ticks_usec() - start
	var status: Label = panel.get(&"status_label")
	printerr("panel load: %.1f MB in %.0f ms over %d frames, longest frame %.1f ms: %s"
			% [size / 1e6, load_usec / 1000.0, frames, longest / 1000.0, status.text])
	var search: LineEdit = panel.get(&"filter_bar").get(&"search_edit")
	for text: String in ["door 4711", "PLAYER", ""]:
		start = Time.get_ticks_usec()
		search.text = text
		search.text_changed.emit(text)
		printerr("panel filter '%s': %.1f ms: %s" % [text, (Time.get_ticks_usec() - start) / 1000.0,
				status.text])
	EditorInterface.set_plugin_enabled(PLUGIN, false)
	get_tree().quit()
