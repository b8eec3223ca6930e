@tool
extends VBoxContainer
## The editor's "Log" panel: a log file, or the live records of a game run
## from this editor (one Debugger session per instance), as a table with
## filters. Composes its parts: the filter bar (log_filter_bar.gd), the table
## (log_table.gd) and the record's side view (log_detail.gd); reading and
## parsing are in log_source.gd, log_session.gd and log_records.gd.

const LogSource := preload("log_source.gd")
const LogSession := preload("log_session.gd")
const LogFiles := preload("log_files.gd")
const LogFilterBar := preload("log_filter_bar.gd")
const LogRecords := preload("log_records.gd")
const LogTable := preload("log_table.gd")
const LogDetail := preload("log_detail.gd")
const LogDebugger := preload("log_debugger.gd")
const LogNames := preload("log_names.gd")

## How often a file is looked at for what was added.
const FOLLOW_SECONDS := 0.25
## How often the log path's folder is looked at for new files of it, in follow ticks.
const FOLDER_TICKS := 8
## Time a frame may spend reading, so that the editor stays responsive while
## a big file loads.
const FRAME_BUDGET_USEC := 20000
## The list of lines that are not records stops after this many.
const LISTED_BAD_LINES := 10000
## Read at a time within that budget: a few milliseconds of parsing.
const READ_BYTES := 1 << 16
## The editor setting that makes the editor turn the engine's save-and-swap on.
const SAFE_SAVE_SETTING := "filesystem/on_save/safe_save_on_backup_then_rename"
## Where it is on, scripts open in another program, not in the Script screen.
const EXTERNAL_EDITOR_SETTING := "text_editor/external/use_external_editor"
## The view choice's id of the file shown; a session's id is SESSION_ID_BASE + its index.
const FILE_ID := 0
const SESSION_ID_BASE := 1

var source := LogSource.new()
## Sessions come from here once the plugin sets it.
var debugger: LogDebugger:
	set = set_debugger
## The session shown, or -1 while a file is.
var session_shown := -1

var view_option := OptionButton.new()
var open_button := Button.new()
var reload_button := Button.new()
var clear_button := Button.new()
var follow_button := CheckButton.new()
var filter_bar := LogFilterBar.new()
var table := LogTable.new()
var detail := LogDetail.new()
var status_label := Label.new()
var bad_lines_button := Button.new()
var file_dialog := FileDialog.new()
var bad_lines_dialog := AcceptDialog.new()
var bad_lines_text := TextEdit.new()

var _loading := false
var _generation_seen := -1
var _records_seen: LogRecords
var _follow_timer := Timer.new()
## The files of the log path in the order of the view choice's first items.
var _view_files := PackedStringArray()
## The log path whose files the view choice lists: the project's.
var _log_path := ""
## Its files when the choice was last filled.
var _path_files := PackedStringArray()
## Files opened that are not among those, listed after them.
var _opened_files := PackedStringArray()
## Live records waiting to be taken into the view at the next frame.
var _live_dirty := false
var _ticks := 0


func _init() -> void:
	custom_minimum_size = Vector2(0, 200)
	_build()


func _ready() -> void:
	if Engine.is_editor_hint() and EditorInterface.get_editor_settings() != null:
		# The editor turns save-and-swap on at start-up from this setting.
		LogSource.saves_and_swaps = EditorInterface.get_editor_settings().get_setting(SAFE_SAVE_SETTING) == true
	_log_path = default_path()
	open_file(_log_path)


## The file a game run from this editor writes: the project's log path setting,
## or "" when the library is not loaded.
static func default_path() -> String:
	if not Engine.has_singleton(&"Log"):
		return ""
	var fallback: String = Engine.get_singleton(&"Log").call(&"default_path")
	return path_from_setting(ProjectSettings.get_setting(LogNames.LOG_PATH_SETTING, fallback), fallback)


## The log path a game starts with for the setting's `value`: `fallback` when
## it is not a non-empty String (the library reports a wrong type itself).
static func path_from_setting(value: Variant, fallback: String) -> String:
	if value is String and not (value as String).is_empty():
		return value
	return fallback


## The records shown now: the file's or the session's.
func records() -> LogRecords:
	return debugger.session(session_shown).records if session_shown >= 0 else source.records


func set_debugger(new_debugger: LogDebugger) -> void:
	debugger = new_debugger
	debugger.session_started.connect(_on_session_started)
	debugger.session_stopped.connect(_on_session_stopped)
	debugger.records_arrived.connect(_on_records_arrived)
	_update_views()


## Shows `path` (read again from its start); the files of its log path are
## the view's choices when it is one of them.
func open_file(path: String) -> void:
	session_shown = -1
	if not path.is_empty() and not (path in LogFiles.files_of(_log_path)) and not (path in _opened_files):
		_opened_files.append(path)
	source.open(path)
	_show_records()
	_read()


## Shows the live records of session `session_id` (0 for Session 1).
func show_session(session_id: int) -> void:
	session_shown = session_id
	_show_records()
	_on_records_arrived(session_id)


func reload() -> void:
	if session_shown < 0:
		open_file(source.path)


## Whether a file is still being read.
func is_loading() -> bool:
	return _loading


func _build() -> void:
	# Two rows, so that the panel needs no more width than the Output panel:
	# what is shown and its status above the table, the filters below.
	var bar := HBoxContainer.new()
	add_child(bar)
	view_option.tooltip_text = "What the table shows: a file of the log path, or a game run from the editor (one session per instance)."
	view_option.fit_to_longest_item = false
	view_option.clip_text = true
	view_option.custom_minimum_size.x = 110
	view_option.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	view_option.size_flags_stretch_ratio = 0.5
	view_option.item_selected.connect(_on_view_selected)
	bar.add_child(view_option)
	open_button.text = "Open…"
	open_button.tooltip_text = "Open another log file, for example one a player sent."
	open_button.pressed.connect(_show_file_dialog)
	bar.add_child(open_button)
	reload_button.tooltip_text = "Read the file again from its start."
	reload_button.flat = true
	reload_button.pressed.connect(reload)
	bar.add_child(reload_button)
	clear_button.tooltip_text = "Clear the session's records (those still coming are shown)."
	clear_button.flat = true
	clear_button.pressed.connect(_clear_session)
	bar.add_child(clear_button)
	follow_button.text = "Follow"
	follow_button.tooltip_text = "Keep the newest record in view. Scrolling up turns it off, scrolling to the bottom on."
	follow_button.button_pressed = true
	follow_button.toggled.connect(_on_follow_toggled)
	bar.add_child(follow_button)
	status_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	status_label.clip_text = true
	status_label.text_overrun_behavior = TextServer.OVERRUN_TRIM_ELLIPSIS
	bar.add_child(status_label)
	bad_lines_button.text = "List them"
	bad_lines_button.tooltip_text = "Show the lines that are not records."
	bad_lines_button.visible = false
	bad_lines_button.pressed.connect(_show_bad_lines)
	bar.add_child(bad_lines_button)

	var split := HSplitContainer.new()
	split.size_flags_vertical = Control.SIZE_EXPAND_FILL
	add_child(split)
	table.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	table.size_flags_stretch_ratio = 3.0
	table.record_selected.connect(_on_record_selected)
	table.record_activated.connect(open_source)
	table.follow_changed.connect(follow_button.set_pressed_no_signal)
	split.add_child(table)
	detail.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	detail.source_requested.connect(open_source)
	split.add_child(detail)
	filter_bar.filters_changed.connect(_on_filters_changed)
	add_child(filter_bar)

	file_dialog.file_mode = FileDialog.FILE_MODE_OPEN_FILE
	file_dialog.access = FileDialog.ACCESS_FILESYSTEM
	# One filter: the dialog lists it first; "All Files" follows for other logs.
	file_dialog.filters = PackedStringArray(["*.jsonl ; JSON Lines logs"])
	file_dialog.file_selected.connect(open_file)
	add_child(file_dialog)
	bad_lines_dialog.title = "Lines that are not records"
	bad_lines_text.editable = false
	bad_lines_text.custom_minimum_size = Vector2(600, 300)
	bad_lines_dialog.add_child(bad_lines_text)
	add_child(bad_lines_dialog)

	_follow_timer.wait_time = FOLLOW_SECONDS
	_follow_timer.autostart = true
	_follow_timer.timeout.connect(_on_follow_timer)
	add_child(_follow_timer)
	set_process(false)


func _notification(what: int) -> void:
	if what == NOTIFICATION_THEME_CHANGED:
		reload_button.icon = get_theme_icon(&"Reload", &"EditorIcons")
		clear_button.icon = get_theme_icon(&"Clear", &"EditorIcons")
		if reload_button.icon == null or reload_button.icon.get_width() <= 1:
			reload_button.text = "Reload"
		if clear_button.icon == null or clear_button.icon.get_width() <= 1:
			clear_button.text = "Clear"


## Fills the view choice: the files of the log path, then each session.
func _update_views() -> void:
	_path_files = LogFiles.files_of(_log_path) if not _log_path.is_empty() else PackedStringArray()
	_view_files = _path_files.duplicate()
	for file in _opened_files:
		if not (file in _view_files):
			_view_files.append(file)
	view_option.clear()
	for i in _view_files.size():
		view_option.add_item(LogFiles.label_of(_view_files[i], _log_path), FILE_ID)
		view_option.set_item_metadata(i, _view_files[i])
		view_option.set_item_tooltip(i, ProjectSettings.globalize_path(_view_files[i]))
	if _view_files.is_empty():
		view_option.add_item("(the sorvic_logger library is not loaded)", FILE_ID)
		view_option.set_item_metadata(0, "")
	if debugger != null:
		var ids := debugger.sessions.keys()
		ids.sort()
		for id: int in ids:
			var live: LogSession = debugger.sessions[id]
			view_option.add_item("Session %d%s" % [id + 1, " (running)" if live.active else ""], SESSION_ID_BASE + id)
			view_option.set_item_tooltip(view_option.item_count - 1, "The records of the game's instance %d, as it sends them." % (id + 1))
	for i in view_option.item_count:
		var id := view_option.get_item_id(i)
		if (session_shown >= 0 and id == SESSION_ID_BASE + session_shown) \
				or (session_shown < 0 and id == FILE_ID and view_option.get_item_metadata(i) == source.path):
			view_option.select(i)
	view_option.tooltip_text = view_option.get_item_tooltip(view_option.selected) if view_option.selected >= 0 else ""


func _on_view_selected(index: int) -> void:
	var id := view_option.get_item_id(index)
	if id >= SESSION_ID_BASE:
		show_session(id - SESSION_ID_BASE)
	else:
		open_file(view_option.get_item_metadata(index))


func _on_session_started(session_id: int) -> void:
	# A new run is shown live, unless another running instance is shown already.
	if session_shown < 0 or not debugger.session(session_shown).active or session_shown == session_id:
		show_session(session_id)
	else:
		_update_views()


func _on_session_stopped(_session_id: int) -> void:
	_update_views()
	_refresh()


func _on_records_arrived(session_id: int) -> void:
	if session_id == session_shown and debugger.session(session_id).has_pending():
		_live_dirty = true
		set_process(true)


func _clear_session() -> void:
	if session_shown >= 0:
		debugger.session(session_shown).clear()
		_show_records()


## Shows what the view now names, the filters applied afresh.
func _show_records() -> void:
	_update_views()
	var live := session_shown >= 0
	reload_button.disabled = live
	clear_button.disabled = not live
	filter_bar.show_records(records(), not live)
	_refresh()


func _show_file_dialog() -> void:
	# Other logs are most likely beside the one shown (rotated files, older runs).
	if not source.path.is_empty():
		file_dialog.current_dir = ProjectSettings.globalize_path(source.path.get_base_dir())
	file_dialog.popup_centered_ratio(0.6)


func _on_follow_toggled(on: bool) -> void:
	if on:
		table.scroll_to_newest()
	else:
		table.follow_newest = false


func _on_follow_timer() -> void:
	_ticks += 1
	if _ticks % FOLDER_TICKS == 0 and not _log_path.is_empty() and LogFiles.files_of(_log_path) != _path_files:
		_update_views()
	if session_shown < 0 and not _loading:
		_read()


## Reads what the file has now, a frame's budget at a time.
func _read() -> void:
	_loading = true
	set_process(true)
	_process(0.0)


func _process(_delta: float) -> void:
	if _live_dirty and session_shown >= 0:
		var live := debugger.session(session_shown)
		live.read_pending(FRAME_BUDGET_USEC)
		_live_dirty = live.has_pending()
		filter_bar.update(records())
		_refresh()
	else:
		_live_dirty = false
	if not _loading:
		set_process(_live_dirty)
		return
	var start := Time.get_ticks_usec()
	var more := true
	while more and Time.get_ticks_usec() - start < FRAME_BUDGET_USEC:
		more = source.poll(READ_BYTES)
	if not more:
		_loading = false
		set_process(_live_dirty)
	if session_shown < 0:
		filter_bar.update(source.records)
		_refresh()


func _on_filters_changed() -> void:
	_refresh()
	# The selected record stays selected where the filters still show it.
	var at := filter_bar.filter.shown.find(table.selected) if table.selected >= 0 else -1
	if at >= 0:
		table.scroll_to_row(at)
	elif table.selected >= 0:
		_deselect()


func _deselect() -> void:
	table.selected = -1
	detail.clear()
	table.queue_redraw()


## Brings the table, the choices and the status line up to the model.
func _refresh() -> void:
	var shown_records := records()
	if shown_records.generation != _generation_seen or shown_records != _records_seen:
		# Read again from the start, cleared or another view: the selected record is gone.
		_generation_seen = shown_records.generation
		_records_seen = shown_records
		_deselect()
	filter_bar.sync()
	table.set_rows(shown_records, filter_bar.filter.shown)
	var status := filter_bar.filter.summary(shown_records)
	if session_shown >= 0:
		var live := debugger.session(session_shown)
		var dropped := live.dropped_text()
		if not dropped.is_empty():
			status += ", " + dropped
		status = "Session %d%s: %s" % [session_shown + 1, "" if live.active else " (stopped)", status]
	elif source.missing and not source.path.is_empty():
		status = "No log file yet (it appears when a game run writes its first batch)"
	elif _loading:
		status += " (reading…)"
	elif source.has_unfinished_line():
		status += ", the last line is not finished yet"
	status_label.text = status
	status_label.tooltip_text = status
	bad_lines_button.visible = not shown_records.bad_lines.is_empty()


func _on_record_selected(index: int) -> void:
	detail.show_record(records(), index)


## Opens the script record `index` was made in at its line, as the
## Debugger's Errors tab does; a record without a script place opens nothing.
func open_source(index: int) -> void:
	var shown_records := records()
	if index < 0 or index >= shown_records.size():
		return
	var file := shown_records.source_files[index]
	if not file.begins_with("res://") or not ResourceLoader.exists(file):
		return
	var script := load(file) as Script
	if script == null:
		return
	EditorInterface.edit_script(script, maxi(shown_records.source_lines[index], 1))
	if not EditorInterface.get_editor_settings().get_setting(EXTERNAL_EDITOR_SETTING):
		EditorInterface.set_main_screen_editor("Script")


func _show_bad_lines() -> void:
	var bad_lines := records().bad_lines
	var lines := PackedStringArray()
	for i in mini(bad_lines.size(), LISTED_BAD_LINES):
		lines.append("line %d: %s: %s" % [bad_lines[i].line, bad_lines[i].reason, bad_lines[i].text])
	if bad_lines.size() > LISTED_BAD_LINES:
		lines.append("… and %d more" % (bad_lines.size() - LISTED_BAD_LINES))
	bad_lines_text.text = "\n".join(lines)
	bad_lines_dialog.popup_centered()
