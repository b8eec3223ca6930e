@tool
extends VBoxContainer
## The Log panel's side view of the selected record: its full date, where it
## was made (a link to the script line), the whole record as indented JSON,
## and Copy.

## The user asked to open the script line record `index` was made at.
signal source_requested(index: int)

const LogRecords := preload("log_records.gd")

var date_label := Label.new()
var source_button := LinkButton.new()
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
	copy_button.disabled = false


## Shows no record.
func clear() -> void:
	_index = -1
	record_text.text = ""
	date_label.text = ""
	source_button.visible = false
	copy_button.disabled = true
