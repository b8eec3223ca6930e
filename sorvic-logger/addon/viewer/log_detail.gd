@tool
extends VBoxContainer
## The Log panel's side view of the selected record: its full date, where it
## was made (a link to the script line), the whole record as indented JSON,
## and Copy.

## The user asked to open the script line record `index` was made at.
signal source_requested(index: int)

const LogRecords := preload("log_records.gd")

## Where it is on, scripts open in another program, not in the Script screen.
const EXTERNAL_EDITOR_SETTING := "text_editor/external/use_external_editor"

var date_label := Label.new()
var source_button := LinkButton.new()
## A link for each frame of the record's script backtrace.
var frames_box := VBoxContainer.new()
var record_text := TextEdit.new()
var copy_button := Button.new()

## The record shown, or -1.
var _index := -1


func _init() -> void:
	# The date and Copy share a row, so that a low panel leaves the record room.
	var heading := HBoxContainer.new()
	add_child(heading)
	date_label.clip_text = true
	date_label.text_overrun_behavior = TextServer.OVERRUN_TRIM_ELLIPSIS
	date_label.size_flags_horizontal = Control.SIZE_EXPAND_FILL
	heading.add_child(date_label)
	source_button.tooltip_text = "Open the script at this line (or double-click the row)."
	source_button.visible = false
	source_button.pressed.connect(func() -> void: source_requested.emit(_index))
	add_child(source_button)
	add_child(frames_box)
	record_text.editable = false
	# Long values stay readable in a narrow side view.
	record_text.wrap_mode = TextEdit.LINE_WRAPPING_BOUNDARY
	record_text.size_flags_vertical = Control.SIZE_EXPAND_FILL
	record_text.placeholder_text = "Select a row to see its whole record."
	add_child(record_text)
	copy_button.text = "Copy"
	copy_button.tooltip_text = "Copy the record to the clipboard."
	copy_button.disabled = true
	copy_button.pressed.connect(func() -> void: DisplayServer.clipboard_set(record_text.text))
	heading.add_child(copy_button)


## Shows record `index` of `records`.
func show_record(records: LogRecords, index: int) -> void:
	_index = index
	record_text.text = records.pretty_text(index)
	date_label.text = records.date_text(index)
	date_label.tooltip_text = date_label.text
	var where := records.source_text(index)
	source_button.text = where
	source_button.tooltip_text = "Open %s (or double-click the row)." % where
	source_button.visible = not where.is_empty()
	_show_frames(records.backtrace_frames(index))
	copy_button.disabled = false


## Shows no record.
func clear() -> void:
	_index = -1
	record_text.text = ""
	date_label.text = ""
	source_button.visible = false
	_show_frames([])
	copy_button.disabled = true


func _show_frames(frames: Array[Dictionary]) -> void:
	for child in frames_box.get_children():
		child.queue_free()
	for frame in frames:
		var link := LinkButton.new()
		link.text = "%s (%s:%d)" % [frame.function, frame.file.get_file(), frame.line]
		link.tooltip_text = "Open %s:%d." % [frame.file, frame.line]
		link.pressed.connect(open_script.bind(frame.file, frame.line))
		frames_box.add_child(link)


## Opens script `file` at `line` in the editor, as the Debugger's Errors tab
## does; anything but a script of the project opens nothing.
static func open_script(file: String, line: int) -> void:
	if not file.begins_with("res://") or not ResourceLoader.exists(file):
		return
	var script := load(file) as Script
	if script == null:
		return
	EditorInterface.edit_script(script, maxi(line, 1))
	if not EditorInterface.get_editor_settings().get_setting(EXTERNAL_EDITOR_SETTING):
		EditorInterface.set_main_screen_editor("Script")
