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
## Records: INFO Network, WARNING Player, ERROR Player, VERBOSE Boot, INFO Network.
const FIXTURE: PackedStringArray = [
	'{"timestamp":"2025-03-14T09:26:53Z","tag":"Network","level":"INFO","message":"Connected","ticks_msec":15234,"attached":{"port":"8080"}}',
	'{"timestamp":"2025-03-14T09:26:54Z","tag":"Player","level":"WARNING","message":"Low health","ticks_msec":16000}',
	"not a record",
	'{"timestamp":"2025-03-14T09:26:55Z","tag":"Player","level":"ERROR","message":"Fell through the floor","ticks_msec":17000}',
	'{"timestamp":"2025-03-14T09:26:56Z","tag":"Boot","level":"VERBOSE","message":"Step","ticks_msec":18000}',
	'{"timestamp":"2025-03-14T09:26:57Z","tag":"Network","level":"INFO","message":"Größe","ticks_msec":19000}',
	'{"tag":"Network"}',
]


class Errors:
	extends Logger

	var _lock := Mutex.new()
	var texts: PackedStringArray = []

	func _log_error(function: String, file: String, line: int, code: String, rationale: String,
			_editor_notify: bool, _error_type: int, _script_backtraces: Array[ScriptBacktrace]) -> void:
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
	check(log_path != Engine.get_singleton(&"Log").call(&"default_path"), "the project sets a log path of its own")
	DirAccess.make_dir_recursive_absolute(log_path.get_base_dir())
	var file := FileAccess.open(log_path, FileAccess.WRITE)
	file.store_string("\n".join(FIXTURE) + "\n")
	file.close()

	var nodes_before := Performance.get_monitor(Performance.OBJECT_NODE_COUNT)
	OS.add_logger(_errors)
	EditorInterface.set_plugin_enabled(PLUGIN, true)
	check(EditorInterface.is_plugin_enabled(PLUGIN), "plugin enabled")
	var panel: Control = EditorInterface.get_base_control().find_child(PANEL_NAME, true, false)
	check(panel != null, "panel is in the editor")
	check_eq(_log_buttons(), 1, "bottom panel button \"Log\"")
	if panel == null:
		_finish()
		return
	check_eq((panel.get(&"path_label") as Label).text, ProjectSettings.globalize_path(log_path), "the panel shows the project's log")
	make_bottom_panel_item_visible(panel)
	var frames := 0
	while panel.call(&"is_loading") and frames < 600:
		await _frames(1)
		frames += 1
	await _frames(2)
	var status: Label = panel.get(&"status_label")
	var table: Control = panel.get(&"table")
	check_eq(status.text, "5 of 5 records shown, 2 lines were not records", "status line of the default log")
	check_eq((table.get(&"shown") as PackedInt32Array).size(), 5, "rows of the default log")
	var in_view: int = table.call(&"rows_in_view")
	check(in_view > 1, "table has room for rows (%d)" % in_view)
	check_eq(table.call(&"drawn_row_count"), mini(5, in_view), "rows drawn")
	check_eq(table.get_child_count(true), 1, "the table holds no node per row")
	# The main screen of the editor's default 1152-pixel window has about 820 px
	# between its docks; a wider panel would push the docks out of the window.
	check(panel.get_combined_minimum_size().x <= 760.0, "the panel fits a small editor window (%s)" % panel.get_combined_minimum_size())

	check_eq(table.call(&"first_row"), maxi(0, 5 - in_view), "the newest record is in view")
	var bad_lines_button: Button = panel.get(&"bad_lines_button")
	check(bad_lines_button.visible, "the lines that are not records can be listed")
	bad_lines_button.pressed.emit()
	check_eq((panel.get(&"bad_lines_text") as TextEdit).text,
			"line 3: not JSON: not a record\nline 7: no \"timestamp\": {\"tag\":\"Network\"}", "the list of lines that are not records")
	(panel.get(&"bad_lines_dialog") as AcceptDialog).hide()
	(panel.get(&"open_button") as Button).pressed.emit()
	var file_dialog: FileDialog = panel.get(&"file_dialog")
	check_eq(file_dialog.current_dir, ProjectSettings.globalize_path(log_path.get_base_dir()), "Open… starts in the log's folder")
	file_dialog.hide()

	# Scrolled up, the view stays put while records are appended.
	(table.get(&"_scroll") as ScrollBar).value = 0
	_append(log_path, '{"timestamp":"2025-03-14T09:26:58Z","tag":"Boot","level":"INFO","message":"Ready","ticks_msec":19500}')
	await _until(func() -> bool: return status.text.begins_with("6 of 6"))
	check_eq(status.text, "6 of 6 records shown, 2 lines were not records", "appended record followed")
	check_eq(table.call(&"first_row"), 0, "the view stays where the user scrolled")
	table.call(&"scroll_to_newest")
	check_eq(table.call(&"first_row"), maxi(0, 6 - in_view), "back at the newest record")

	table.call(&"select", 2)
	var detail: TextEdit = panel.get(&"detail")
	check_eq(JSON.parse_string(detail.text), JSON.parse_string(FIXTURE[3]), "the selected record in full")
	check(detail.text.begins_with("{\n  \"timestamp\""), "the selected record indented: " + detail.text.c_escape())
	check(not (panel.get(&"copy_button") as Button).disabled, "Copy is offered")

	var search: LineEdit = panel.get(&"search_edit")
	search.text = "PLAYER"
	search.text_changed.emit(search.text)
	check_eq(status.text, "2 of 6 records shown, 2 lines were not records", "status line with a text search")
	var level: OptionButton = panel.get(&"level_option")
	level.select(3)
	level.item_selected.emit(3)
	check_eq(status.text, "1 of 6 records shown, 2 lines were not records", "status line with search and level")
	check_eq(table.get(&"shown"), PackedInt32Array([2]), "the ERROR record is the one shown")

	# Following goes on through the filters.
	_append(log_path, '{"timestamp":"2025-03-14T09:26:59Z","tag":"Player","level":"FATAL","message":"Gone","ticks_msec":20000}')
	await _until(func() -> bool: return status.text.begins_with("2 of"))
	check_eq(status.text, "2 of 7 records shown, 2 lines were not records", "appended record shown through the filters")

	check_eq(_errors.texts, PackedStringArray(), "engine errors while the panel was on")

	EditorInterface.set_plugin_enabled(PLUGIN, false)
	await _frames(3)
	check(not EditorInterface.is_plugin_enabled(PLUGIN), "plugin disabled")
	check(not is_instance_valid(panel), "panel freed")
	check(EditorInterface.get_base_control().find_child(PANEL_NAME, true, false) == null, "no panel in the editor")
	check_eq(_log_buttons(), 0, "bottom panel button \"Log\" after disabling")
	check_eq(_addon_nodes(get_tree().root), 0, "nodes with the addon's scripts after disabling")
	check_eq(Performance.get_monitor(Performance.OBJECT_NODE_COUNT), nodes_before, "node count back to before enabling")
	check_eq(_errors.texts, PackedStringArray(), "engine errors while disabling")
	_finish()


## Appends one line as a running game would.
func _append(path: String, line: String) -> void:
	var file := FileAccess.open(path, FileAccess.READ_WRITE)
	file.seek_end()
	file.store_string(line + "\n")
	file.close()


## Waits until `done` holds, for at most a second (what following promises).
func _until(done: Callable) -> void:
	var start := Time.get_ticks_msec()
	while not done.call() and Time.get_ticks_msec() - start < 1000:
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
		var record := {"timestamp": "2025-03-14T09:%02d:%02dZ" % [(i / 60) % 60, i % 60], "tag": tags[i % tags.size()],
				"level": levels[(i * 7) % levels.size()], "message": "Opened door %d in the east wing" % i,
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
	printerr("panel load: %.1f MB in %.0f ms over %d frames, longest frame %.1f ms: %s" % [size / 1e6,
			load_usec / 1000.0, frames, longest / 1000.0, status.text])
	var search: LineEdit = panel.get(&"search_edit")
	for text: String in ["door 4711", "PLAYER", ""]:
		start = Time.get_ticks_usec()
		search.text = text
		search.text_changed.emit(text)
		printerr("panel filter '%s': %.1f ms: %s" % [text, (Time.get_ticks_usec() - start) / 1000.0, status.text])
	EditorInterface.set_plugin_enabled(PLUGIN, false)
	get_tree().quit()
