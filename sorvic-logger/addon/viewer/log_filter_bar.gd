@tool
extends HFlowContainer
## The Log panel's filters: the run of a file, the levels shown, the tag, the
## text searched, and whether the records of an error's context are shown.
## Keeps `filter` in step with what is chosen, and the choices with the
## records: a file's runs as they come (the newest run stays chosen), the tags
## by how many records of the levels and run chosen have them, the levels by
## how many the run has (as the Output panel counts its messages).
## Where the panel is narrow the bar wraps rather than cut a choice's text.

## The user changed a filter: `filter` holds the new choice, applied afresh.
signal filters_changed

const LogFilter := preload("log_filter.gd")
const LogRecords := preload("log_records.gd")

## The tag choice is as wide as its item up to this (at scale 1), and cuts a longer tag.
const MAX_TAG_WIDTH := 220.0

var filter := LogFilter.new()
var run_option := OptionButton.new()
## A toggle for each level, in level order, with how many records of the run it has.
var level_buttons: Array[Button] = []
var tag_option := OptionButton.new()
var search_edit := LineEdit.new()
var context_check := CheckBox.new()

## The records the choices were made for.
var _records: LogRecords
## Tags in the order of tag_option's items (after "All tags").
var _tags_shown := PackedStringArray()
## Tags shown beside the one chosen.
var _more_tags := PackedStringArray()
## The tag chosen before the last choice.
var _tag_before := ""
var _tags_key := []
## Runs listed in run_option, or -1 while none were (the newest is chosen then).
var _runs_seen := -1


func _init() -> void:
	_add_option(run_option, "Run of the game shown: a run starts where ticks_msec goes back.")
	for level in LogRecords.LEVEL_NAMES.size():
		var button := Button.new()
		button.toggle_mode = true
		button.button_pressed = true
		button.flat = true
		button.text = LogRecords.LEVEL_NAMES[level]
		button.tooltip_text = ("Show the %s records (the count is the run's)."
				% LogRecords.LEVEL_NAMES[level])
		button.toggled.connect(func(_on: bool) -> void: _on_chosen(0))
		level_buttons.append(button)
		add_child(button)
	_add_option(tag_option, "Tag shown, with how many records of the levels and run chosen have "
			+ "it; Ctrl adds a tag to those shown or takes it away.")
	tag_option.item_selected.disconnect(_on_chosen)
	tag_option.item_selected.connect(_on_tag_chosen)
	# Only a long tag is cut.
	tag_option.clip_text = true
	search_edit.placeholder_text = "Search message, tag, key=value"
	search_edit.clear_button_enabled = true
	search_edit.custom_minimum_size.x = 100
	search_edit.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	search_edit.text_changed.connect(func(_text: String) -> void: _on_chosen(0))
	add_child(search_edit)
	context_check.text = "Context"
	context_check.tooltip_text = ("Show the records written ahead of an error from the context "
			+ "ring (dimmed, under their error).")
	context_check.button_pressed = true
	context_check.toggled.connect(func(_on: bool) -> void: _on_chosen(0))
	add_child(context_check)


func _add_option(option: OptionButton, tooltip: String) -> void:
	option.tooltip_text = tooltip
	# As wide as the item chosen: the bar wraps where the panel is narrow.
	option.fit_to_longest_item = false
	option.item_selected.connect(_on_chosen)
	add_child(option)


## Filters `records`, shown afresh: a file's newest run is chosen, a session has no runs.
func show_records(records: LogRecords, has_runs: bool) -> void:
	run_option.visible = has_runs
	_runs_seen = -1
	apply(records)


## Applies what is chosen to all of `records`.
func apply(records: LogRecords) -> void:
	_records = records
	var tag := ""
	if tag_option.selected > 0 and tag_option.selected - 1 < _tags_shown.size():
		tag = _tags_shown[tag_option.selected - 1]
	var run := LogFilter.ALL_RUNS
	var runs := records.run_starts.size()
	if run_option.visible and _runs_seen < 0:
		run = runs - 1 if runs > 1 else LogFilter.ALL_RUNS
	elif run_option.visible and run_option.selected > 0:
		run = run_option.get_item_id(run_option.selected)
	filter.show_context = context_check.button_pressed
	var hidden := 0
	for level in level_buttons.size():
		if not level_buttons[level].button_pressed:
			hidden |= 1 << level
	filter.hidden_levels = hidden
	filter.more_tags = _more_tags if not tag.is_empty() else PackedStringArray()
	filter.configure(records, 0, tag, search_edit.text, run)


## Takes the records added since the last call (all of them after a clear).
func update(records: LogRecords) -> void:
	_records = records
	filter.update(records)


## Brings the run and tag choices up to the records; may choose the newest run.
func sync() -> void:
	if _records == null:
		return
	_sync_runs()
	_sync_tags()
	for level in level_buttons.size():
		level_buttons[level].text = "%s %d" % [LogRecords.LEVEL_NAMES[level],
				filter.level_counts[level]]


## A tag chosen: with Ctrl held it joins those shown
## (or leaves them), and the tag chosen before stays.
func _on_tag_chosen(index: int) -> void:
	var chosen := _tags_shown[index - 1] if index > 0 and index - 1 < _tags_shown.size() else ""
	if (Input.is_key_pressed(KEY_CTRL) and not chosen.is_empty() and not _tag_before.is_empty()
			and chosen != _tag_before):
		if chosen in _more_tags:
			_more_tags.remove_at(_more_tags.find(chosen))
		else:
			_more_tags.append(chosen)
		tag_option.select(_tags_shown.find(_tag_before) + 1)
	else:
		_more_tags.clear()
		_tag_before = chosen
	_on_chosen(index)


func _on_chosen(_index: int) -> void:
	if _records != null:
		apply(_records)
	filters_changed.emit()


func _sync_runs() -> void:
	if not run_option.visible:
		return
	var starts := _records.run_starts
	if starts.size() == _runs_seen and _runs_seen >= 0:
		return
	var was_last := (_runs_seen < 0 or filter.run == _runs_seen - 1
			or (filter.run == LogFilter.ALL_RUNS and _runs_seen <= 1))
	_runs_seen = starts.size()
	run_option.clear()
	run_option.add_item("All runs (%d)" % starts.size(), LogFilter.ALL_RUNS)
	for run in starts.size():
		var bounds := _records.run_range(run)
		var length := bounds.y - bounds.x
		run_option.add_item("Run %d, %s, %d %s" % [run + 1,
				LogRecords.short_time(_records.timestamps[bounds.x]), length,
				"record" if length == 1 else "records"], run)
	var chosen := filter.run
	if was_last and starts.size() > 1:
		chosen = starts.size() - 1
	elif starts.size() <= 1:
		chosen = LogFilter.ALL_RUNS
	run_option.select(run_option.get_item_index(chosen))
	run_option.disabled = starts.size() <= 1
	if chosen != filter.run:
		filter.configure(_records, filter.min_level, filter.tag, filter.text, chosen)


func _sync_tags() -> void:
	var key := [_records, _records.tag_names.size(), filter.tag_counts, filter.level_count,
			filter.tag, filter.more_tags]
	if key == _tags_key:
		return
	_tags_key = key.duplicate(true)
	# Most used first; a chosen tag that these records lack stays in the list.
	var counts := filter.tag_counts
	var order := range(mini(_records.tag_names.size(), counts.size()))
	order.sort_custom(func(a: int, b: int) -> bool:
		return counts[a] > counts[b] or (counts[a] == counts[b] and a < b))
	_tags_shown.clear()
	tag_option.clear()
	tag_option.add_item("All tags (%d)" % filter.level_count)
	for i: int in order:
		_add_tag_item(_records.tag_names[i], counts[i])
	if not filter.tag.is_empty() and not (filter.tag in _tags_shown):
		_add_tag_item(filter.tag, 0)
	tag_option.select(_tags_shown.find(filter.tag) + 1 if not filter.tag.is_empty() else 0)
	if not filter.more_tags.is_empty():
		tag_option.text += " + %d more" % filter.more_tags.size()
	var font := get_theme_font(&"font", &"OptionButton")
	var text_width := font.get_string_size(tag_option.text, HORIZONTAL_ALIGNMENT_LEFT, -1,
			get_theme_font_size(&"font_size", &"OptionButton")).x
	tag_option.custom_minimum_size.x = minf(text_width,
			MAX_TAG_WIDTH * get_theme_default_base_scale()) + 40.0 * get_theme_default_base_scale()


func _add_tag_item(tag: String, count: int) -> void:
	_tags_shown.append(tag)
	var shown_too := "+ " if tag in filter.more_tags else ""
	tag_option.add_item("%s%s (%d)" % [shown_too, tag if not tag.is_empty() else "(no tag)", count])
