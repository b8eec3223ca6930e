## The log viewer's table outside the editor: its columns fit the width it has,
## and the keys move the selection.
extends "res://lib/test_group.gd"

const LogRecords := preload("res://addons/sorvic_logger/viewer/log_records.gd")
const LogTable := preload("res://addons/sorvic_logger/viewer/log_table.gd")


static func _records(tags: PackedStringArray, count: int) -> LogRecords:
	var records := LogRecords.new()
	for i in count:
		records.add_line(JSON.stringify({"timestamp": "2025-03-14T09:26:53Z", "tag": tags[i % tags.size()],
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
		check(widths[4] >= widths[5], "the message has more room than the pairs at %d px: %s" % [width, widths])
		var short_tag := widths[3]
		table.set_rows(long, _all(10))
		if width >= 800.0:
			check(table.column_widths()[3] > short_tag, "a longer tag widens its column at %d px" % width)
		else:
			check(table.column_widths()[3] <= short_tag + width / 10.0, "a narrow table keeps its tag column narrow")
		table.set_rows(huge, _all(10))
		check(table.column_widths()[3] < width / 3.0, "a very long tag does not take the table at %d px" % width)
		check(_sum(table.column_widths()) <= width, "columns within %d px with a long tag" % width)
	table.size = Vector2(1000, 300)
	table.set_rows(short, _all(10))
	var before := table.column_widths()[3]
	short.add_line(JSON.stringify({"timestamp": "t", "tag": "Inventory and crafting", "level": "INFO", "message": "m", "ticks_msec": 1}))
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
		check(at >= table.first_row() and at < table.first_row() + page, "the selected row is in view after %s" % step[0])
	check_eq(picked.size(), steps.size(), "each key said which record it selected")
	table.free()
