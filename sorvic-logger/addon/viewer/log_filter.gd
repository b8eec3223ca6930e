@tool
extends RefCounted
## Which records of a LogRecords are shown: at least a level, one tag or all,
## and a text that the message, the tag or an attached value holds (any case).
## `shown` lists the indices of the matching records in file order; update()
## looks only at records added since the last call.

const LogRecords := preload("log_records.gd")

var min_level := 0
## Empty for every tag.
var tag := ""
var text := ""
var shown := PackedInt32Array()

var _checked := 0
var _generation := -1


## Sets every filter and applies them to all records.
func configure(records: LogRecords, new_min_level: int, new_tag: String, new_text: String) -> void:
	min_level = new_min_level
	tag = new_tag
	text = new_text
	refresh(records)


func refresh(records: LogRecords) -> void:
	shown.clear()
	_checked = 0
	_generation = records.generation
	update(records)


## Adds the matching records among those added since the last call.
## Returns true when `shown` changed.
func update(records: LogRecords) -> bool:
	if records.generation != _generation:
		refresh(records)
		return true
	var count := records.size()
	if _checked >= count:
		return false
	var before := shown.size()
	var levels := records.levels
	var tag_ids := records.tag_ids
	var texts := records.search_texts
	var wanted_tag := -1
	if not tag.is_empty():
		wanted_tag = records.tag_id(tag)
		if wanted_tag < 0:
			_checked = count
			return false
	var query := text.to_lower()
	var level := min_level
	if query.is_empty():
		for i in range(_checked, count):
			if levels[i] >= level and (wanted_tag < 0 or tag_ids[i] == wanted_tag):
				shown.append(i)
	else:
		for i in range(_checked, count):
			if levels[i] >= level and (wanted_tag < 0 or tag_ids[i] == wanted_tag) and texts[i].contains(query):
				shown.append(i)
	_checked = count
	return shown.size() != before


## "N of M records shown", and how many lines were not records.
func summary(records: LogRecords) -> String:
	var text := "%d of %d records shown" % [shown.size(), records.size()]
	var bad := records.bad_lines.size()
	if bad > 0:
		text += ", %d %s not %s" % [bad, "line was" if bad == 1 else "lines were", "a record" if bad == 1 else "records"]
	return text
