@tool
extends VBoxContainer
## The editor's "Log" panel: a log file as a table with filters, following the
## file while a game writes it. Only draws what the model gives: reading and
## parsing are in log_source.gd and log_records.gd, filtering in log_filter.gd.

const LogSource := preload("log_source.gd")
const LogFilter := preload("log_filter.gd")
const LogRecords := preload("log_records.gd")
const LogTable := preload("log_table.gd")

## How often a followed file is looked at.
const FOLLOW_SECONDS := 0.25
## Time a frame may spend reading, so that the editor stays responsive while
## a big file loads.
const FRAME_BUDGET_USEC := 20000
## The list of lines that are not records stops after this many.
const LISTED_BAD_LINES := 10000
## Read at a time within that budget: a few milliseconds of parsing.
const READ_BYTES := 1 << 16
## The project setting the library takes its log path from at start-up.
const LOG_PATH_SETTING := "sorvic_logger/general/log_path"

var source := LogSource.new()
var filter := LogFilter.new()

var path_label := Label.new()
var open_button := Button.new()
var reload_button := Button.new()
var follow_button := CheckButton.new()
var level_option := OptionButton.new()
var tag_option := OptionButton.new()
var search_edit := LineEdit.new()
var table := LogTable.new()
var detail := TextEdit.new()
var copy_button := Button.new()
var status_label := Label.new()
var bad_lines_button := Button.new()
var file_dialog := FileDialog.new()
var bad_lines_dialog := AcceptDialog.new()
var bad_lines_text := TextEdit.new()

var _loading := false
var _generation_seen := -1
var _follow_timer := Timer.new()
## Tags in the order of tag_option's items (after "All tags").
var _tags_shown := PackedStringArray()
var _tag_names_seen := PackedStringArray()
var _tag_counts_seen := PackedInt64Array()
var _tag_chosen := ""


func _init() -> void:
	custom_minimum_size = Vector2(0, 200)
	_build()


func _ready() -> void:
	open_file(default_path())


## The file a game run from this editor writes: the project's log path setting,
## or "" when the library is not loaded.
static func default_path() -> String:
	if not Engine.has_singleton(&"Log"):
		return ""
	var fallback: String = Engine.get_singleton(&"Log").call(&"default_path")
	return path_from_setting(ProjectSettings.get_setting(LOG_PATH_SETTING, fallback), fallback)


## The log path a game starts with for the setting's `value`: `fallback` when
## it is not a non-empty String (the library reports a wrong type itself).
static func path_from_setting(value: Variant, fallback: String) -> String:
	if value is String and not (value as String).is_empty():
		return value
	return fallback


## Shows `path` (read again from its start).
func open_file(path: String) -> void:
	source.open(path)
	filter.refresh(source.records)
	path_label.text = ProjectSettings.globalize_path(path) if not path.is_empty() else "(the sorvic_logger library is not loaded)"
	path_label.tooltip_text = path_label.text
	_read()


func reload() -> void:
	open_file(source.path)


## Whether a file is still being read.
func is_loading() -> bool:
	return _loading


func _build() -> void:
	var bar := HBoxContainer.new()
	add_child(bar)
	open_button.text = "Open…"
	open_button.tooltip_text = "Open another log file, for example one a player sent."
	open_button.pressed.connect(_show_file_dialog)
	bar.add_child(open_button)
	reload_button.text = "Reload"
	reload_button.pressed.connect(reload)
	bar.add_child(reload_button)
	follow_button.text = "Follow"
	follow_button.tooltip_text = "Show records as they are added to the file."
	follow_button.button_pressed = true
	follow_button.toggled.connect(_on_follow_toggled)
	bar.add_child(follow_button)
	path_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	path_label.clip_text = true
	path_label.text_overrun_behavior = TextServer.OVERRUN_TRIM_ELLIPSIS
	path_label.mouse_filter = Control.MOUSE_FILTER_PASS
	bar.add_child(path_label)
	for level in LogRecords.LEVEL_NAMES.size():
		level_option.add_item(LogRecords.LEVEL_NAMES[level] + " and above" if level > 0 else "All levels", level)
	level_option.tooltip_text = "Lowest level shown."
	level_option.item_selected.connect(func(_index: int) -> void: _apply_filters())
	bar.add_child(level_option)
	tag_option.tooltip_text = "Tag shown, with how many records have it."
	tag_option.item_selected.connect(func(_index: int) -> void: _apply_filters())
	# The bar must not make the bottom panel wider than a small editor window:
	# a long tag is cut in the button, and the search field takes what is left.
	tag_option.fit_to_longest_item = false
	tag_option.clip_text = true
	tag_option.custom_minimum_size.x = 140
	bar.add_child(tag_option)
	search_edit.placeholder_text = "Search message, tag, values"
	search_edit.clear_button_enabled = true
	search_edit.custom_minimum_size.x = 140
	search_edit.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	search_edit.size_flags_stretch_ratio = 0.6
	search_edit.text_changed.connect(func(_text: String) -> void: _apply_filters())
	bar.add_child(search_edit)

	var split := HSplitContainer.new()
	split.size_flags_vertical = Control.SIZE_EXPAND_FILL
	add_child(split)
	table.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	table.size_flags_stretch_ratio = 4.0
	table.record_selected.connect(_on_record_selected)
	split.add_child(table)
	var side := VBoxContainer.new()
	side.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	split.add_child(side)
	detail.editable = false
	# Long values stay readable in a narrow side view.
	detail.wrap_mode = TextEdit.LINE_WRAPPING_BOUNDARY
	detail.size_flags_vertical = Control.SIZE_EXPAND_FILL
	detail.placeholder_text = "Select a row to see its whole record."
	side.add_child(detail)
	copy_button.text = "Copy"
	copy_button.tooltip_text = "Copy the record to the clipboard."
	copy_button.disabled = true
	copy_button.pressed.connect(func() -> void: DisplayServer.clipboard_set(detail.text))
	side.add_child(copy_button)

	var bottom := HBoxContainer.new()
	add_child(bottom)
	status_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	bottom.add_child(status_label)
	bad_lines_button.text = "Show lines that are not records"
	bad_lines_button.visible = false
	bad_lines_button.pressed.connect(_show_bad_lines)
	bottom.add_child(bad_lines_button)

	file_dialog.file_mode = FileDialog.FILE_MODE_OPEN_FILE
	file_dialog.access = FileDialog.ACCESS_FILESYSTEM
	file_dialog.filters = PackedStringArray(["*.jsonl ; JSON Lines logs", "*.log, *.json, *.txt ; Other logs"])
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


func _show_file_dialog() -> void:
	# Other logs are most likely beside the one shown (rotated files, older runs).
	if not source.path.is_empty():
		file_dialog.current_dir = ProjectSettings.globalize_path(source.path.get_base_dir())
	file_dialog.popup_centered_ratio(0.6)


func _on_follow_toggled(on: bool) -> void:
	if on:
		_follow_timer.start()
		table.scroll_to_newest()
		_read()
	else:
		_follow_timer.stop()


func _on_follow_timer() -> void:
	if follow_button.button_pressed and not _loading:
		_read()


## Reads what the file has now, a frame's budget at a time.
func _read() -> void:
	_loading = true
	set_process(true)
	_process(0.0)


func _process(_delta: float) -> void:
	if not _loading:
		set_process(false)
		return
	var start := Time.get_ticks_usec()
	var more := true
	while more and Time.get_ticks_usec() - start < FRAME_BUDGET_USEC:
		more = source.poll(READ_BYTES)
	if not more:
		_loading = false
		set_process(false)
	filter.update(source.records)
	_refresh()


func _apply_filters() -> void:
	var tag := ""
	if tag_option.selected > 0:
		tag = _tags_shown[tag_option.selected - 1]
	filter.configure(source.records, level_option.get_selected_id(), tag, search_edit.text)
	_refresh()


## Brings the table, the tag choice and the status line up to the model.
func _refresh() -> void:
	if source.records.generation != _generation_seen:
		# Read again from the start: the selected record is gone.
		_generation_seen = source.records.generation
		table.selected = -1
		detail.text = ""
		copy_button.disabled = true
	table.set_rows(source.records, filter.shown)
	_refresh_tags()
	var records := source.records
	var status := filter.summary(records)
	if source.missing and not source.path.is_empty():
		status = "No log file yet (it appears when a game run writes its first batch)"
	elif _loading:
		status += " (reading…)"
	elif source.has_unfinished_line():
		status += ", the last line is not finished yet"
	status_label.text = status
	bad_lines_button.visible = not records.bad_lines.is_empty()


func _refresh_tags() -> void:
	var records := source.records
	if records.tag_counts == _tag_counts_seen and records.tag_names == _tag_names_seen and filter.tag == _tag_chosen:
		return
	_tag_names_seen = records.tag_names.duplicate()
	_tag_counts_seen = records.tag_counts.duplicate()
	_tag_chosen = filter.tag
	# Most used first; a chosen tag that this file lacks stays in the list.
	var order := range(_tag_names_seen.size())
	order.sort_custom(func(a: int, b: int) -> bool: return _tag_counts_seen[a] > _tag_counts_seen[b])
	_tags_shown.clear()
	tag_option.clear()
	tag_option.add_item("All tags (%d)" % records.size())
	for i: int in order:
		_add_tag_item(_tag_names_seen[i], _tag_counts_seen[i])
	if not _tag_chosen.is_empty() and not (_tag_chosen in _tags_shown):
		_add_tag_item(_tag_chosen, 0)
	tag_option.select(_tags_shown.find(_tag_chosen) + 1 if not _tag_chosen.is_empty() else 0)


func _add_tag_item(tag: String, count: int) -> void:
	_tags_shown.append(tag)
	tag_option.add_item("%s (%d)" % [tag if not tag.is_empty() else "(no tag)", count])


func _on_record_selected(index: int) -> void:
	detail.text = source.records.pretty_text(index)
	copy_button.disabled = false


func _show_bad_lines() -> void:
	var bad_lines := source.records.bad_lines
	var lines := PackedStringArray()
	for i in mini(bad_lines.size(), LISTED_BAD_LINES):
		lines.append("line %d: %s: %s" % [bad_lines[i].line, bad_lines[i].reason, bad_lines[i].text])
	if bad_lines.size() > LISTED_BAD_LINES:
		lines.append("… and %d more" % (bad_lines.size() - LISTED_BAD_LINES))
	bad_lines_text.text = "\n".join(lines)
	bad_lines_dialog.popup_centered()
