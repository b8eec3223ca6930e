@tool
extends VBoxContainer
## The editor's "Log" panel: a log file, or the live records of a game run from this editor (one
## Debugger session per instance), as a table with filters. Every session is read as its records
## arrive, shown or not; a stopped one is completed from its file (log_session_file.gd). Composes
## the filter bar (log_filter_bar.gd), the table (log_table.gd) and the record's side view
## (log_detail.gd); reading and parsing are in log_source.gd, log_session.gd and log_records.gd.

const LogSource := preload("log_source.gd")
const LogSession := preload("log_session.gd")
const LogFiles := preload("log_files.gd")
const LogFilterBar := preload("log_filter_bar.gd")
const LogRecords := preload("log_records.gd")
const LogTable := preload("log_table.gd")
const LogDetail := preload("log_detail.gd")
const LogViewChoice := preload("log_view_choice.gd")
const LogDebugger := preload("log_debugger.gd")
const LogNames := preload("log_names.gd")
const LogSessionFile := preload("log_session_file.gd")

## A run started and the user wants the panel shown then.
signal show_requested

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
## Where the editor keeps the panel's choices for the project (its project
## metadata): "Show on Play" and the widths of the columns.
const METADATA_SECTION := "sorvic_logger"

var source := LogSource.new()
## Sessions come from here once the plugin sets it.
var debugger: LogDebugger:
	set = set_debugger
## The index of the session shown (in the debugger's sessions), or -1 while a file is.
var session_shown: int:
	get = _get_session_shown

var view_option := LogViewChoice.new()
var open_button := Button.new()
var reload_button := Button.new()
var clear_button := Button.new()
var follow_button := CheckButton.new()
## "N new ↓" while Follow is paused and records came since.
var new_button := Button.new()
var forget_button := Button.new()
var show_on_play_button := CheckBox.new()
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
## The log path whose files the view choice lists: the project's.
var _log_path := ""
## Its files when the choice was last filled.
var _path_files := PackedStringArray()
## Files opened that are not among those, listed after them.
var _opened_files := PackedStringArray()
## The session shown, or null while a file is.
var _shown: LogSession
## The session whose records are read first in the next frame (they take turns).
var _read_turn := 0
## Rows shown when Follow paused.
var _rows_at_pause := 0
var _ticks := 0


func _init() -> void:
	# Room for a few rows under the bars, wrapped as they may be.
	custom_minimum_size = Vector2(0, 240)
	_build()


func _ready() -> void:
	if Engine.is_editor_hint() and EditorInterface.get_editor_settings() != null:
		# The editor turns save-and-swap on at start-up from this setting.
		var settings := EditorInterface.get_editor_settings()
		LogSource.saves_and_swaps = settings.get_setting(SAFE_SAVE_SETTING) == true
	_log_path = default_path()
	show_on_play_button.set_pressed_no_signal(remembered(&"show_on_play", true))
	table.user_widths = remembered(&"column_widths", {})
	open_file(_log_path)


## The file a game run from this editor writes: the project's log path setting,
## or "" when the library is not loaded.
static func default_path() -> String:
	if not Engine.has_singleton(&"Log"):
		return ""
	var fallback: String = Engine.get_singleton(&"Log").call(&"default_path")
	return path_from_setting(ProjectSettings.get_setting(LogNames.LOG_PATH_SETTING, fallback),
			fallback)


## The log path a game starts with for the setting's `value`: `fallback` when
## it is not a non-empty String (the library reports a wrong type itself).
static func path_from_setting(value: Variant, fallback: String) -> String:
	if value is String and not (value as String).is_empty():
		return value
	return fallback


## A choice the editor keeps for the project: "show_on_play" (whether the
## panel comes forward when a run starts), "column_widths".
static func remembered(key: StringName, default: Variant) -> Variant:
	var settings := EditorInterface.get_editor_settings() if Engine.is_editor_hint() else null
	return (settings.get_project_metadata(METADATA_SECTION, key, default) if settings != null
			else default)


## Keeps `value` as the choice `key` (the value first, as a signal hands it on).
static func remember(value: Variant, key: StringName) -> void:
	if Engine.is_editor_hint() and EditorInterface.get_editor_settings() != null:
		EditorInterface.get_editor_settings().set_project_metadata(METADATA_SECTION, key, value)


## The records shown now: the file's or the session's.
func records() -> LogRecords:
	return _shown.records if _shown != null else source.records


## The session shown, or null while a file is.
func shown_session() -> LogSession:
	return _shown


func _get_session_shown() -> int:
	return debugger.sessions.find(_shown) if _shown != null and debugger != null else -1


func set_debugger(new_debugger: LogDebugger) -> void:
	debugger = new_debugger
	debugger.session_started.connect(_on_session_started)
	debugger.session_stopped.connect(_on_session_stopped)
	debugger.session_changed.connect(func(_index: int) -> void:
		_refresh_session()
		_update_views())
	debugger.records_arrived.connect(_on_records_arrived)
	_update_views()


## Shows `path` (read again from its start); the files of its log path are
## the view's choices when it is one of them.
func open_file(path: String) -> void:
	_shown = null
	if (not path.is_empty() and not (path in LogFiles.files_of(_log_path))
			and not (path in _opened_files)):
		_opened_files.append(path)
	source.open(path)
	_show_records()
	_read()


## Shows the live records of the session at `index` of the debugger's sessions.
func show_session(index: int) -> void:
	_shown = debugger.session(index)
	_show_records()
	_on_records_arrived(index)


func reload() -> void:
	if _shown == null:
		open_file(source.path)


## Whether a file is still being read.
func is_loading() -> bool:
	return _loading


func _build() -> void:
	# Short rows, so that the panel needs no more width than the Output panel:
	# what is shown above the table, the filters and the status below.
	# A row that wraps where the panel is narrow.
	var bar := HFlowContainer.new()
	add_child(bar)
	view_option.custom_minimum_size.x = 110
	view_option.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	view_option.size_flags_stretch_ratio = 0.5
	view_option.file_chosen.connect(open_file)
	view_option.session_chosen.connect(show_session)
	bar.add_child(view_option)
	# [button, text (none: an icon's), tooltip, what a press or a toggle does]
	var buttons := [
		[open_button, "Open…", "Open another log file, for example one a player sent.",
				_show_file_dialog],
		[reload_button, "", "Read the file again from its start.", reload],
		[clear_button, "", "Clear the session's records (those still coming are shown).",
				_clear_session],
		[follow_button, "Follow", "Keep the newest record in view. Scrolling up or selecting a row "
				+ "pauses it, scrolling to the bottom turns it on.", _on_follow_toggled],
		[new_button, "", "Records came while Follow was paused: show the newest and follow again.",
				func() -> void: follow_button.button_pressed = true],
		[forget_button, "Forget previous", "Forget the sessions of the previous run.",
				_forget_previous],
		[show_on_play_button, "Show on Play",
				"Bring the Log panel forward when a game run from the editor starts.",
				remember.bind(&"show_on_play")],
	]
	for row: Array in buttons:
		var button: Button = row[0]
		button.text = row[1]
		button.tooltip_text = row[2]
		(button.toggled if button.toggle_mode else button.pressed).connect(row[3])
		bar.add_child(button)
	reload_button.flat = true
	clear_button.flat = true
	follow_button.button_pressed = true
	new_button.visible = false
	forget_button.visible = false

	var split := HSplitContainer.new()
	split.size_flags_vertical = Control.SIZE_EXPAND_FILL
	add_child(split)
	table.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	table.size_flags_stretch_ratio = 3.0
	table.record_selected.connect(_on_record_selected)
	table.record_activated.connect(open_source)
	table.follow_changed.connect(_on_follow_changed)
	table.columns_resized.connect(remember.bind(&"column_widths"))
	split.add_child(table)
	detail.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	detail.source_requested.connect(open_source)
	split.add_child(detail)
	filter_bar.filters_changed.connect(_on_filters_changed)
	add_child(filter_bar)
	var status_row := HBoxContainer.new()
	add_child(status_row)
	# Wrapped, never cut: the status names the session and what it lacks.
	status_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	status_label.autowrap_mode = TextServer.AUTOWRAP_WORD_SMART
	status_row.add_child(status_label)
	bad_lines_button.text = "List them"
	bad_lines_button.tooltip_text = "Show the lines that are not records."
	bad_lines_button.visible = false
	bad_lines_button.pressed.connect(_show_bad_lines)
	status_row.add_child(bad_lines_button)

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
	var files := _path_files.duplicate()
	for file in _opened_files:
		if not (file in files):
			files.append(file)
	var sessions: Array[LogSession] = debugger.sessions if debugger != null else []
	view_option.fill(files, _log_path, sessions, session_shown, source.path)
	forget_button.visible = (debugger != null
			and debugger.sessions.any(func(live: LogSession) -> bool: return live.previous))


func _on_session_started(index: int) -> void:
	var started := debugger.session(index)
	# A new run is shown live, unless another running instance is shown already.
	if _shown == null or not _shown.active or _shown == started:
		if (_shown == null or not _shown.active) and show_on_play_button.button_pressed:
			show_requested.emit()
		show_session(index)
	else:
		_update_views()


func _on_session_stopped(index: int) -> void:
	debugger.session(index).completing = LogSessionFile.COMPLETING_LOOKS
	_look_after_sessions()
	_update_views()
	_refresh()


func _look_after_sessions() -> void:
	var changed := LogSessionFile.look_after(debugger.sessions, _log_path)
	if _shown in changed:
		_after_records()
	if not changed.is_empty():
		_update_views()


func _on_records_arrived(_index: int) -> void:
	set_process(true)


func _clear_session() -> void:
	if _shown != null:
		_shown.clear()
		_show_records()


func _forget_previous() -> void:
	debugger.forget_previous()
	if _shown != null and not (_shown in debugger.sessions):
		open_file(source.path)
	else:
		_update_views()


## Shows what the view now names, the filters applied afresh.
func _show_records() -> void:
	_update_views()
	var live := _shown != null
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
	_on_follow_changed(on)


func _on_follow_changed(on: bool) -> void:
	follow_button.set_pressed_no_signal(on)
	_rows_at_pause = filter_bar.filter.shown.size()
	_refresh_new_button()


func _on_follow_timer() -> void:
	_ticks += 1
	if (_ticks % FOLDER_TICKS == 0 and not _log_path.is_empty()
			and LogFiles.files_of(_log_path) != _path_files):
		_update_views()
	if debugger != null and _ticks % LogSessionFile.LOOK_TICKS == 0:
		_look_after_sessions()
	if _shown == null and not _loading:
		_read()
	elif _shown != null:
		# The lag told grows while records wait.
		_refresh_session()


## Reads what the file has now, a frame's budget at a time.
func _read() -> void:
	_loading = true
	set_process(true)
	_process(0.0)


func _process(_delta: float) -> void:
	var reading := _read_sessions()
	if _loading:
		var start := Time.get_ticks_usec()
		var more := true
		while more and Time.get_ticks_usec() - start < FRAME_BUDGET_USEC:
			more = source.poll(READ_BYTES)
		_loading = more
		if _shown == null:
			_after_records()
	set_process(reading or _loading)


## Reads every session's waiting records within a frame's budget. Returns whether some still wait.
func _read_sessions() -> bool:
	if debugger == null or debugger.sessions.is_empty():
		return false
	var read := LogSessionFile.read_all(debugger.sessions, _read_turn, FRAME_BUDGET_USEC)
	_read_turn += 1
	if _shown in read:
		_after_records()
	elif _shown != null:
		_refresh_session()
	return debugger.sessions.any(func(live: LogSession) -> bool: return live.has_pending())


## Takes records added to what is shown into the filters and the view.
func _after_records() -> void:
	var before := filter_bar.filter.shown.size()
	filter_bar.update(records())
	_refresh()
	if not table.follow_newest and filter_bar.filter.shown.size() != before:
		_refresh_new_button()


func _refresh_new_button() -> void:
	var new_rows := filter_bar.filter.shown.size() - _rows_at_pause
	new_button.visible = not table.follow_newest and new_rows > 0
	new_button.text = "%d new ↓" % new_rows


func _on_filters_changed() -> void:
	_refresh()
	# The selected record stays selected, and in view where Follow is paused,
	# where the filters still show it; Follow stays as the user left it.
	var at := filter_bar.filter.shown.find(table.selected) if table.selected >= 0 else -1
	if at >= 0 and not table.follow_newest:
		table.scroll_to_row(at)
	elif at < 0 and table.selected >= 0:
		_deselect()
	_rows_at_pause = filter_bar.filter.shown.size()
	_refresh_new_button()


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
	if _shown != null:
		status = _shown.status_text(status)
	elif source.missing and not source.path.is_empty():
		status = "No log file yet (it appears when a game run writes its first batch)"
	elif _loading:
		status += " (reading…)"
	elif source.has_unfinished_line():
		status += ", the last line is not finished yet"
	status_label.text = status
	status_label.tooltip_text = status
	bad_lines_button.visible = not shown_records.bad_lines.is_empty()


## The shown session's status alone, as its state or its lag changes.
func _refresh_session() -> void:
	if _shown != null:
		status_label.text = _shown.status_text(filter_bar.filter.summary(_shown.records))
		status_label.tooltip_text = status_label.text


func _on_record_selected(index: int) -> void:
	detail.show_record(records(), index)


## Opens the script record `index` was made in at its line, as the
## Debugger's Errors tab does; a record without a script place opens nothing.
func open_source(index: int) -> void:
	var shown_records := records()
	if index >= 0 and index < shown_records.size():
		LogDetail.open_script(shown_records.source_files[index], shown_records.source_lines[index])


func _show_bad_lines() -> void:
	bad_lines_text.text = records().bad_lines_text(LISTED_BAD_LINES)
	bad_lines_dialog.popup_centered()
