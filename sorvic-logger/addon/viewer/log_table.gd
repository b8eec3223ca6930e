@tool
extends Control
## The records a LogFilter shows, as a table drawn row by row: only the rows in
## view are drawn, so 100 000 records cost no more than a screenful.
## Warnings and errors take the colours of the engine's Output panel, FATAL
## one of its own. A record of an error's context (which the filter puts under
## its error) is dimmed, its message led by CONTEXT_MARK. A cell too narrow for
## its text ends in "…" and shows the whole text on hover.

signal record_selected(index: int)
## A double-click or Enter on the row of record `index`.
signal record_activated(index: int)
## Following turned on (scrolled to the bottom) or off (scrolled up).
signal follow_changed(on: bool)
## The user dragged a column's edge: `widths` by column title (at scale 1), to keep.
signal columns_resized(widths: Dictionary)

const LogRecords := preload("log_records.gd")

enum Column { TIME, TICKS, LEVEL, TAG, MESSAGE, ATTACHED }

## The columns in Column order: the title, and the texts a column of fixed
## width fits (none where the width follows the records and the room).
const COLUMNS: Array[Dictionary] = [
	{"title": "Time", "fits": ["00:00:00"]},
	{"title": "Ticks", "fits": ["00000000"]},
	{"title": "Level", "fits": LogRecords.LEVEL_NAMES},
	{"title": "Tag", "fits": []},
	{"title": "Message", "fits": []},
	{"title": "Attached", "fits": []},
]
## How each level's rows are drawn, in level order (LogRecords.LEVEL_NAMES):
## the editor's colour they take (the engine's Output panel colours warnings
## and errors so), the colour where the theme has none (null: the normal
## text's), and the opacity.
const LEVEL_COLORS: Array[Array] = [
	[&"", null, 0.6],
	[&"", null, 1.0],
	[&"warning_color", Color(1.0, 0.79, 0.36), 1.0],
	[&"error_color", Color(1.0, 0.47, 0.42), 1.0],
	[&"", Color(1.0, 0.35, 0.75), 1.0],
]
## How much of its colour a record of an error's context keeps, and what leads its message.
const CONTEXT_ALPHA := 0.55
const CONTEXT_MARK := "↳ "
## Longer texts are cut before they are drawn; the detail view has them whole.
const DRAWN_CHARS := 400
## A tooltip shows this much of a cell at most,
const TOOLTIP_CHARS := 2000
## wrapped at this width (at scale 1).
const TOOLTIP_WIDTH := 640.0
## Space between the text of a cell and the next column.
const CELL_GAP := 8.0
## The tag column fits the longest of this many tags (tags are few, as a rule).
const MEASURED_TAGS := 256
## Of the room the fixed columns leave, the message takes this part and the pairs the rest,
const MESSAGE_SHARE := 0.65
## but the message no less than this (at scale 1), while there is that much room.
const MIN_MESSAGE_WIDTH := 240.0
## The pairs keep at least this (at scale 1) where the message can spare it.
const MIN_PAIRS_WIDTH := 90.0

var records: LogRecords
var shown := PackedInt32Array()
## The record selected, or -1.
var selected := -1
## While true, rows added at the end scroll into view.
var follow_newest := true

var _scroll := VScrollBar.new()
var _widths := PackedFloat32Array()
## The records, their generation and how many tags they had when the widths were measured.
var _widths_tags := []
## One text line reused for every cell drawn: it cuts a text with "…".
var _cell := TextLine.new()
## Widths the user gave the tag and message columns by dragging their right
## edge in the header, by title, at scale 1; the pairs take what is left.
var user_widths: Dictionary = {}
## The column whose right edge is being dragged, or -1.
var _dragged := -1


func _init() -> void:
	clip_contents = true
	focus_mode = Control.FOCUS_ALL
	_cell.text_overrun_behavior = TextServer.OVERRUN_TRIM_ELLIPSIS
	_scroll.step = 1.0
	_scroll.value_changed.connect(_on_scrolled)
	add_child(_scroll, false, Node.INTERNAL_MODE_FRONT)


## Shows `new_shown`, indices into `new_records`.
func set_rows(new_records: LogRecords, new_shown: PackedInt32Array) -> void:
	records = new_records
	shown = new_shown
	_update_scroll()
	if follow_newest:
		_scroll.value = _scroll.max_value
	queue_redraw()


func row_height() -> float:
	return get_theme_font(&"font", &"Label").get_height(_font_size()) + 4.0 * _scale()


## How many rows fit under the header.
func rows_in_view() -> int:
	return maxi(1, floori((size.y - row_height()) / row_height()))


## The first row in view.
func first_row() -> int:
	return int(_scroll.value)


## Rows drawn at the moment: never more than fit in view.
func drawn_row_count() -> int:
	return clampi(shown.size() - first_row(), 0, rows_in_view())


## Scrolls so that the last row is in view and keeps it there.
func scroll_to_newest() -> void:
	_set_follow(true)
	_scroll.value = _scroll.max_value


## Scrolls the least that brings shown row `row` into view.
func scroll_to_row(row: int) -> void:
	if row < first_row():
		_scroll.value = row
	elif row >= first_row() + rows_in_view():
		_scroll.value = row - rows_in_view() + 1


func _notification(what: int) -> void:
	match what:
		NOTIFICATION_RESIZED, NOTIFICATION_THEME_CHANGED:
			_widths = PackedFloat32Array()
			_update_scroll()
			# Following, the newest row stays in view at any height.
			if follow_newest:
				_scroll.value = _scroll.max_value
			queue_redraw()


func _update_scroll() -> void:
	var bar_width := _scroll.get_combined_minimum_size().x
	_scroll.position = Vector2(size.x - bar_width, row_height())
	_scroll.size = Vector2(bar_width, maxf(size.y - row_height(), 0.0))
	var in_view := rows_in_view()
	_scroll.max_value = shown.size()
	_scroll.page = in_view
	_scroll.visible = shown.size() > in_view


func _on_scrolled(_value: float) -> void:
	# At the bottom again: follow; anywhere above: stay there.
	_set_follow(_scroll.value + _scroll.page >= _scroll.max_value)
	queue_redraw()


func _set_follow(on: bool) -> void:
	if on == follow_newest:
		return
	follow_newest = on
	follow_changed.emit(on)


func _scale() -> float:
	return get_theme_default_base_scale()


func _font_size() -> int:
	return get_theme_font_size(&"font_size", &"Label")


## Widths of the columns: the first three fit their widest text, the tag
## column the longest tag seen (up to a limit), and the message and the pairs
## share what is left, the message the larger part but the pairs never
## squeezed out, all within the table while it is wider than the first three.
func column_widths() -> PackedFloat32Array:
	var tags_key := ([records, records.generation, records.tag_names.size()] if records != null
			else [])
	if not _widths.is_empty() and tags_key == _widths_tags:
		return _widths
	var font := get_theme_font(&"font", &"Label")
	var font_size := _font_size()
	var pad := 12.0 * _scale()
	var widths := PackedFloat32Array()
	for column in Column.TAG:
		var widest := 0.0
		for text: String in COLUMNS[column].fits:
			widest = maxf(widest, _text_width(font, font_size, text))
		widths.append(widest + pad)
	var available := size.x - _scroll.get_combined_minimum_size().x - 4.0 * _scale() - _sum(widths)
	var header := _text_width(font, font_size, COLUMNS[Column.TAG].title)
	# A long tag gets no more than a quarter of what the first columns leave.
	var tag_limit := maxf(header,
			minf(_text_width(font, font_size, "MMMMMMMMMMMM"), available / 4.0 - pad))
	var tag_width := header
	_widths_tags = tags_key
	if records != null:
		for i in mini(records.tag_names.size(), MEASURED_TAGS):
			tag_width = maxf(tag_width, _text_width(font, font_size, records.tag_names[i]))
	widths.append(minf(tag_width, tag_limit) + pad)
	if user_widths.has(COLUMNS[Column.TAG].title):
		widths[Column.TAG] = clampf(user_widths[COLUMNS[Column.TAG].title] * _scale(),
				CELL_GAP * 3.0, maxf(available / 2.0, CELL_GAP * 3.0))
	var rest := maxf(available - widths[Column.TAG], 0.0)
	var message := maxf(rest * MESSAGE_SHARE, minf(rest, MIN_MESSAGE_WIDTH * _scale()))
	var pairs_least := minf(MIN_PAIRS_WIDTH * _scale(), rest * (1.0 - MESSAGE_SHARE))
	if user_widths.has(COLUMNS[Column.MESSAGE].title):
		message = user_widths[COLUMNS[Column.MESSAGE].title] * _scale()
		pairs_least = minf(CELL_GAP * 3.0, rest)
	message = minf(message, rest - pairs_least)
	widths.append(message)
	widths.append(rest - message)
	_widths = widths
	return _widths


static func _sum(values: PackedFloat32Array) -> float:
	var sum := 0.0
	for value in values:
		sum += value
	return sum


func _text_width(font: Font, font_size: int, text: String) -> float:
	return font.get_string_size(text, HORIZONTAL_ALIGNMENT_LEFT, -1, font_size).x


func _level_color(level: int, normal: Color) -> Color:
	var style: Array = LEVEL_COLORS[level]
	var color: Color = normal if style[1] == null else style[1]
	if style[0] != &"" and has_theme_color(style[0], &"Editor"):
		color = get_theme_color(style[0], &"Editor")
	return Color(color, color.a * style[2])


func _draw() -> void:
	var height := row_height()
	var normal := get_theme_color(&"font_color", &"Label")
	var widths := column_widths()
	var width := size.x - (_scroll.size.x if _scroll.visible else 0.0)
	draw_rect(Rect2(0, 0, width, height), Color(normal, 0.08))
	var x := 4.0 * _scale()
	for c in COLUMNS.size():
		_draw_cell(COLUMNS[c].title, x, 0.0, widths[c], Color(normal, 0.7))
		x += widths[c]
	if records == null:
		return
	var first := first_row()
	var selection := (get_theme_color(&"selection_color", &"TextEdit")
			if has_theme_color(&"selection_color", &"TextEdit") else Color(0.3, 0.4, 0.6, 0.5))
	for row in drawn_row_count():
		var index := shown[first + row]
		var y := height * (row + 1)
		if index == selected:
			draw_rect(Rect2(0, y, width, height), selection)
		elif row % 2 == 1:
			draw_rect(Rect2(0, y, width, height), Color(normal, 0.03))
		var color := _level_color(records.levels[index], normal)
		var is_context := records.contexts[index] == 1
		if is_context:
			color.a *= CONTEXT_ALPHA
		x = 4.0 * _scale()
		for c in COLUMNS.size():
			var cell := _one_line(cell_text(index, c).left(DRAWN_CHARS))
			_draw_cell(CONTEXT_MARK + cell if is_context and c == Column.MESSAGE else cell, x, y,
					widths[c], color)
			x += widths[c]
	for row in drawn_row_count():
		var index := shown[first + row]
		var run := records.run_of(index)
		var previous := shown[first + row - 1] if first + row > 0 else -1
		if previous >= 0 and records.run_of(previous) != run:
			_draw_run_boundary(run, height * (row + 1), width, normal)


## A line above the first row shown of run `run`, with its start and length at its end.
func _draw_run_boundary(run: int, y: float, width: float, normal: Color) -> void:
	var accent := (get_theme_color(&"accent_color", &"Editor")
			if has_theme_color(&"accent_color", &"Editor") else Color(0.44, 0.73, 0.98))
	draw_line(Vector2(0, y), Vector2(width, y), accent, maxf(1.0, 2.0 * _scale()))
	var bounds := records.run_range(run)
	var text := "Run %d · %s · %d records" % [run + 1,
			LogRecords.short_time(records.timestamps[bounds.x]), bounds.y - bounds.x]
	var font := get_theme_font(&"font", &"Label")
	var font_size := int(_font_size() * 0.85)
	var text_size := font.get_string_size(text, HORIZONTAL_ALIGNMENT_LEFT, -1, font_size)
	var at := Vector2(width - text_size.x - 8.0 * _scale(), y)
	draw_rect(Rect2(at.x - 4.0 * _scale(), y - text_size.y / 2.0, text_size.x + 8.0 * _scale(),
			text_size.y), Color(accent, 0.9))
	draw_string(font, at + Vector2(0, font.get_ascent(font_size) - text_size.y / 2.0), text,
			HORIZONTAL_ALIGNMENT_LEFT, -1, font_size, Color(normal.inverted(), 1.0))


## Draws `text` in the cell of `width` at (`x`, `y`), cut with "…" where it is too long.
func _draw_cell(text: String, x: float, y: float, width: float, color: Color) -> void:
	# A column squeezed to nothing is left out.
	if width <= CELL_GAP:
		return
	_cell.clear()
	_cell.add_string(text, get_theme_font(&"font", &"Label"), _font_size())
	_cell.width = width - CELL_GAP
	_cell.draw(get_canvas_item(), Vector2(x, y + (row_height() - _cell.get_size().y) / 2.0), color)


## The text of record `index` in column `column`, whole.
func cell_text(index: int, column: int) -> String:
	match column:
		Column.TIME:
			return LogRecords.short_time(records.timestamps[index])
		Column.TICKS:
			return str(records.ticks[index])
		Column.LEVEL:
			return LogRecords.LEVEL_NAMES[records.levels[index]]
		Column.TAG:
			return records.tags[index]
		Column.MESSAGE:
			return records.messages[index]
	return records.attached_text(index)


## The row (index into `shown`) and column at `at`, or (-1, -1) outside the rows.
func cell_at(at: Vector2) -> Vector2i:
	var row := floori(at.y / row_height()) - 1
	if row < 0 or first_row() + row >= shown.size() or at.x < 0.0:
		return Vector2i(-1, -1)
	var x := 4.0 * _scale()
	var widths := column_widths()
	for c in widths.size():
		x += widths[c]
		if at.x < x:
			return Vector2i(first_row() + row, c)
	return Vector2i(-1, -1)


## The whole text of a cut cell under the mouse; nothing where the cell shows all of it.
func _get_tooltip(at: Vector2) -> String:
	var cell := cell_at(at)
	if cell.x < 0 or records == null:
		return ""
	var text := cell_text(shown[cell.x], cell.y)
	var room := column_widths()[cell.y] - CELL_GAP
	var font := get_theme_font(&"font", &"Label")
	if (text.length() <= DRAWN_CHARS and not text.contains("\n")
			and _text_width(font, _font_size(), _one_line(text)) <= room):
		return ""
	return text.left(TOOLTIP_CHARS) + ("…" if text.length() > TOOLTIP_CHARS else "")


## A tooltip wrapped to a width the screen has room for.
func _make_custom_tooltip(for_text: String) -> Object:
	var label := Label.new()
	label.text = for_text
	label.autowrap_mode = TextServer.AUTOWRAP_WORD_SMART
	var font := get_theme_font(&"font", &"Label")
	var widest := 0.0
	for line in for_text.split("\n"):
		widest = maxf(widest, _text_width(font, _font_size(), line))
	label.custom_minimum_size.x = minf(widest + 2.0, TOOLTIP_WIDTH * _scale())
	return label


func _one_line(text: String) -> String:
	return text.replace("\n", " ⏎ ").replace("\t", " ")


## The column whose right edge (the tag's or the message's) is at `x` in the header, or -1.
func _edge_at(x: float) -> int:
	var edge := 4.0 * _scale()
	var widths := column_widths()
	for c in Column.ATTACHED:
		edge += widths[c]
		if c >= Column.TAG and absf(x - edge) <= CELL_GAP:
			return c
	return -1


func _get_cursor_shape(at: Vector2) -> CursorShape:
	return (CURSOR_HSIZE if _dragged >= 0 or (at.y < row_height() and _edge_at(at.x) >= 0)
			else CURSOR_ARROW)


## Drags a column's right edge: the column takes the width to the mouse.
func _drag_edge(event: InputEvent) -> bool:
	var button := event as InputEventMouseButton
	if button != null and button.button_index == MOUSE_BUTTON_LEFT:
		if button.pressed and button.position.y < row_height():
			_dragged = _edge_at(button.position.x)
			return _dragged >= 0
		if not button.pressed and _dragged >= 0:
			_dragged = -1
			columns_resized.emit(user_widths)
			return true
	var motion := event as InputEventMouseMotion
	if motion != null and _dragged >= 0:
		var start := 4.0 * _scale()
		for c in _dragged:
			start += column_widths()[c]
		user_widths[COLUMNS[_dragged].title] = maxf(motion.position.x - start,
				CELL_GAP * 3.0) / _scale()
		_widths = PackedFloat32Array()
		queue_redraw()
		return true
	return false


func _gui_input(event: InputEvent) -> void:
	if _drag_edge(event):
		accept_event()
		return
	var button := event as InputEventMouseButton
	if button != null and button.pressed:
		var wheel_rows := 3.0 * (button.factor if button.factor > 0.0 else 1.0)
		match button.button_index:
			MOUSE_BUTTON_WHEEL_UP:
				_scroll.value -= wheel_rows
				accept_event()
			MOUSE_BUTTON_WHEEL_DOWN:
				_scroll.value += wheel_rows
				accept_event()
			MOUSE_BUTTON_LEFT:
				grab_focus()
				var row := floori(button.position.y / row_height()) - 1
				if row >= 0 and first_row() + row < shown.size():
					select(shown[first_row() + row])
					if button.double_click:
						record_activated.emit(selected)
				accept_event()
		return
	var count := shown.size()
	var at := shown.find(selected) if selected >= 0 else -1
	var next := -1
	if event.is_action_pressed(&"ui_up", true):
		next = at - 1
	elif event.is_action_pressed(&"ui_down", true):
		next = at + 1
	elif event.is_action_pressed(&"ui_page_up", true):
		next = at - rows_in_view()
	elif event.is_action_pressed(&"ui_page_down", true):
		next = at + rows_in_view() if at >= 0 else rows_in_view() - 1
	elif event.is_action_pressed(&"ui_home"):
		next = 0
	elif event.is_action_pressed(&"ui_end"):
		next = count - 1
	elif event.is_action_pressed(&"ui_accept") and at >= 0:
		accept_event()
		record_activated.emit(selected)
		return
	else:
		return
	accept_event()
	if count == 0:
		return
	next = clampi(next, 0, count - 1)
	select(shown[next])
	scroll_to_row(next)


## Selects record `index` (it need not be shown) and says so; Follow pauses,
## so that the row stays where the user found it.
func select(index: int) -> void:
	_set_follow(false)
	selected = index
	queue_redraw()
	record_selected.emit(index)
