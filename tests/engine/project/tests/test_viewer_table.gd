## The log viewer's table outside the editor: its columns fit the width it has,
## and the keys move the selection.
extends "res://lib/test_group.gd"

const LogRecords := preload("res://addons/sorvic_logger/viewer/log_records.gd")
const LogTable := preload("res://addons/sorvic_logger/viewer/log_table.gd")


static func _records(tags: PackedStringArray, count: int) -> LogRecords:
	var records := LogRecords.new()
	for i in count:
		records.add_line(JSON.stringify({"timestamp": "2025-03-14T09:26:53Z",
				"tag": tags[i % tags.size()],
				"level": "INFO", "message": "Opened door %d" % i, "ticks_msec": i}))
	return records


## A table in the scene tree, where it learns its size as in the editor.
static func _table() -> LogTable:
	var table := LogTable.new()
	(Engine.get_main_loop() as SceneTree).current_scene.add_child(table)
	return table


static func _all(count: int) -> PackedInt32Array:
	var shown := PackedInt32Array()
	for i in count:
		shown.append(i)
	return shown


static func _sum(widths: PackedFloat32Array) -> float:
	var sum := 0.0
	for width in widths:
		sum += width
	return sum


func test_columns_fit_the_table_and_the_tag_column_fits_the_tags() -> void:
	var table := _table()
	var short := _records(["UI", "AI"], 10)
	var long := _records(["UI", "Inventory and crafting"], 10)
	var huge := _records(["UI", "x".repeat(300)], 10)
	for width: float in [1200.0, 800.0, 500.0]:
		table.size = Vector2(width, 300)
		table.set_rows(short, _all(10))
		var widths := table.column_widths()
		check_eq(widths.size(), LogTable.COLUMNS.size(), "a width for each column")
		check(_sum(widths) <= width, "columns within %d px: %s" % [width, widths])
		check(widths[4] >= widths[5],
				"the message has more room than the pairs at %d px: %s" % [width, widths])
		var short_tag := widths[3]
		table.set_rows(long, _all(10))
		if width >= 800.0:
			check(table.column_widths()[3] > short_tag,
					"a longer tag widens its column at %d px" % width)
		else:
			check(table.column_widths()[3] <= short_tag + width / 10.0,
					"a narrow table keeps its tag column narrow")
		table.set_rows(huge, _all(10))
		check(table.column_widths()[3] < width / 3.0,
				"a very long tag does not take the table at %d px" % width)
		check(_sum(table.column_widths()) <= width, "columns within %d px with a long tag" % width)
	table.size = Vector2(1000, 300)
	table.set_rows(short, _all(10))
	var before := table.column_widths()[3]
	short.add_line(JSON.stringify({"timestamp": "t", "tag": "Inventory and crafting",
			"level": "INFO", "message": "m", "ticks_msec": 1}))
	table.set_rows(short, _all(11))
	check(table.column_widths()[3] > before, "a tag that turns up later widens the column")
	table.free()


func test_keys_move_the_selection_by_a_row_a_page_or_to_either_end() -> void:
	var table := _table()
	var records := _records(["UI"], 100)
	var shown := PackedInt32Array()
	for i in range(0, 100, 2):
		shown.append(i)
	table.size = Vector2(800, table.row_height() * 11.5)
	table.set_rows(records, shown)
	var page := table.rows_in_view()
	check_eq(page, 10, "rows in view")
	var picked: Array[int] = []
	table.record_selected.connect(func(index: int) -> void: picked.append(index))
	# [action, record selected after it]
	var steps := [
		["ui_down", 0],
		["ui_down", 2],
		["ui_page_down", 2 + 2 * page],
		["ui_up", 2 * page],
		["ui_end", 98],
		["ui_down", 98],
		["ui_page_up", 98 - 2 * page],
		["ui_home", 0],
		["ui_up", 0],
	]
	for step: Array in steps:
		var event := InputEventAction.new()
		event.action = step[0]
		event.pressed = true
		table._gui_input(event)
		check_eq(table.selected, step[1], "selected after %s" % step[0])
		var at := shown.find(table.selected)
		check(at >= table.first_row() and at < table.first_row() + page,
				"the selected row is in view after %s" % step[0])
	check_eq(picked.size(), steps.size(), "each key said which record it selected")
	table.free()


func test_no_column_vanishes_and_a_cut_cell_shows_its_text_on_hover() -> void:
	var table := _table()
	var records := LogRecords.new()
	var long_message := "A message far too long for its column, and then some more words ".repeat(4)
	records.add_line(JSON.stringify({"timestamp": "2025-03-14T09:26:53Z",
			"tag": "Inventory and crafting", "level": "FATAL",
			"message": long_message, "ticks_msec": 1234,
			"attached": {"slot": "12", "item": "sword of many words"}}))
	records.add_line(JSON.stringify({"timestamp": "2025-03-14T09:26:54Z", "tag": "UI",
			"level": "INFO",
			"message": "Short", "ticks_msec": 1300}))
	for width: float in [1400.0, 900.0, 600.0, 450.0]:
		table.size = Vector2(width, 300)
		table.set_rows(records, _all(2))
		var widths := table.column_widths()
		for c in widths.size():
			check(widths[c] > LogTable.CELL_GAP + 20.0,
					"column %s keeps room at %d px: %s" % [LogTable.COLUMNS[c], width, widths])
		check(_sum(widths) <= width, "columns within %d px: %s" % [width, widths])
	table.size = Vector2(700, 300)
	table.set_rows(records, _all(2))
	var widths := table.column_widths()
	var y := table.row_height() * 1.5
	var x := 4.0
	var starts := PackedFloat32Array()
	for w in widths:
		starts.append(x + 2.0)
		x += w
	check_eq(table.cell_at(Vector2(starts[4], y)), Vector2i(0, 4), "the cell under the mouse")
	check_eq(table.cell_at(Vector2(starts[4], table.row_height() * 0.5)), Vector2i(-1, -1),
			"the header is no cell")
	check_eq(table.cell_at(Vector2(starts[4], table.row_height() * 3.5)), Vector2i(-1, -1),
			"below the rows")
	check_eq(table.cell_text(0, 0), "09:26:53", "the time column is compact")
	check_eq(table._get_tooltip(Vector2(starts[4], y)), long_message,
			"a cut message shows whole on hover")
	check_eq(table._get_tooltip(Vector2(starts[5], y)), "item=sword of many words, slot=12",
			"cut pairs show whole on hover")
	check_eq(table._get_tooltip(Vector2(starts[4], y + table.row_height())), "",
			"a cell that fits has no tooltip")
	check_eq(table._get_tooltip(Vector2(starts[2], y)), "", "the level fits")
	check(table._level_color(4, Color.WHITE) != table._level_color(3, Color.WHITE),
			"FATAL has a colour of its own")
	table.free()


func test_scrolling_up_stops_following_and_the_bottom_starts_it_again() -> void:
	var table := _table()
	var records := _records(["UI"], 100)
	table.size = Vector2(800, table.row_height() * 11.5)
	table.set_rows(records, _all(100))
	var changes: Array[bool] = []
	table.follow_changed.connect(func(on: bool) -> void: changes.append(on))
	check(table.follow_newest, "following at first")
	var wheel := InputEventMouseButton.new()
	wheel.button_index = MOUSE_BUTTON_WHEEL_UP
	wheel.pressed = true
	table._gui_input(wheel)
	check(not table.follow_newest, "scrolled up: not following")
	table.set_rows(records, _all(100))
	check_eq(table.first_row(), 100 - table.rows_in_view() - 3, "the view stays put")
	wheel.button_index = MOUSE_BUTTON_WHEEL_DOWN
	table._gui_input(wheel)
	check(table.follow_newest, "at the bottom again: following")
	check_eq(changes, [false, true] as Array[bool], "each change told")
	var activated: Array[int] = []
	table.record_activated.connect(func(index: int) -> void: activated.append(index))
	var click := InputEventMouseButton.new()
	click.button_index = MOUSE_BUTTON_LEFT
	click.pressed = true
	click.double_click = true
	click.position = Vector2(50, table.row_height() * 1.5)
	table._gui_input(click)
	check_eq(activated, [table.first_row()] as Array[int], "a double-click opens the row's record")
	table.free()


func test_dragging_a_column_edge_sets_its_width_and_says_so() -> void:
	var table := _table()
	table.size = Vector2(1000, 300)
	table.set_rows(_records(["UI", "AI"], 10), _all(10))
	var widths := table.column_widths()
	var kept: Array[Dictionary] = []
	table.columns_resized.connect(func(new_widths: Dictionary) -> void:
		kept.append(new_widths.duplicate()))
	# The message column's right edge, in the header, dragged 100 px to the left.
	var edge := 4.0 + _sum(widths.slice(0, LogTable.Column.ATTACHED))
	var events: Array[InputEvent] = []
	var press := InputEventMouseButton.new()
	press.button_index = MOUSE_BUTTON_LEFT
	press.pressed = true
	press.position = Vector2(edge, table.row_height() * 0.5)
	var motion := InputEventMouseMotion.new()
	motion.position = Vector2(edge - 100.0, table.row_height() * 0.5)
	var release := press.duplicate() as InputEventMouseButton
	release.pressed = false
	release.position = motion.position
	events.append_array([press, motion, release])
	for event in events:
		table._gui_input(event)
	var after := table.column_widths()
	check(absf(after[LogTable.Column.MESSAGE] - (widths[LogTable.Column.MESSAGE] - 100.0)) < 1.0,
			"the message column narrower by the drag: %s, then %s" % [widths, after])
	check(absf(after[LogTable.Column.ATTACHED] - (widths[LogTable.Column.ATTACHED] + 100.0)) < 1.0,
			"the pairs take the room")
	check_eq(kept.size(), 1, "the new widths told once, to be kept")
	check(kept.size() == 1 and kept[0].has("Message"), "by the column's title: %s" % [kept])
	check(table.selected == -1, "a drag in the header selects no row")
	# Kept widths in a narrower table still fit it.
	table.size = Vector2(500, 300)
	check(_sum(table.column_widths()) <= 500.0, "within the table: %s" % table.column_widths())
	table.free()
