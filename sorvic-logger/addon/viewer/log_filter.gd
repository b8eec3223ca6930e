@tool
extends RefCounted
## Which records of a LogRecords are shown: one run or all, at least a level,
## one tag or all, and a text searched (any case): each `key=value` word of it
## is a pair the record has exactly (`chunk=12` is not `chunk=120`), and the
## other words, as one text, are found in the message, the tag or the pairs
## as the table shows them.
## `shown` lists the indices of the matching records in file order, except
## that the records of an error's context (written ahead of it) follow their
## error, grouped under it, and those whose error has not come yet are last;
## `show_context` false leaves them out. update() looks only at records added
## since the last call. `tag_counts` counts, for
## each tag of the records, those of the run and level chosen, so that the
## tag choice says how many a tag would show.

const LogRecords := preload("log_records.gd")

## A `run` that shows every run.
const ALL_RUNS := -1

var min_level := 0
## Levels left out whatever min_level says: a bit (1 << level) each.
var hidden_levels := 0
## Empty for every tag.
var tag := ""
## Tags shown beside `tag` (more than one at a time).
var more_tags := PackedStringArray()
var text := ""
## The run shown (an index into the records' runs), or ALL_RUNS.
var run := ALL_RUNS
## Whether records of an error's context are shown (set it, then refresh()).
var show_context := true
var shown := PackedInt32Array()
## By tag id (see LogRecords.tag_names): records of the run and level chosen.
var tag_counts := PackedInt64Array()
## Records of the run and level chosen, whatever their tag and text.
var level_count := 0
## By level: the records of the run chosen, whatever the other filters say.
var level_counts := PackedInt64Array()

var _checked := 0
var _generation := -1
## The search: its pairs as [key, value] (lower case), and the rest of its text.
var _pairs: Array[PackedStringArray] = []
var _words := ""
## Context records that match, waiting for their error, in order; they end
## `shown` meanwhile.
var _waiting := PackedInt32Array()


## Sets every filter and applies them to all records.
func configure(records: LogRecords, new_min_level: int, new_tag: String, new_text: String,
		new_run := ALL_RUNS) -> void:
	min_level = new_min_level
	tag = new_tag
	text = new_text
	run = new_run
	_parse_search(new_text.to_lower())
	refresh(records)


func _parse_search(query: String) -> void:
	_pairs.clear()
	var words := PackedStringArray()
	for word in query.split(" ", false):
		var equals := word.find("=")
		if equals > 0:
			_pairs.append(PackedStringArray([word.left(equals), word.substr(equals + 1)]))
		else:
			words.append(word)
	_words = " ".join(words) if not _pairs.is_empty() else query


func refresh(records: LogRecords) -> void:
	shown.clear()
	_waiting.clear()
	tag_counts.clear()
	level_count = 0
	level_counts.resize(LogRecords.LEVEL_NAMES.size())
	level_counts.fill(0)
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
	if tag_counts.size() < records.tag_names.size():
		tag_counts.resize(records.tag_names.size())
	if _checked >= count:
		return false
	var first := _checked
	var end := count
	if run != ALL_RUNS:
		if run >= records.run_starts.size():
			_checked = count
			return false
		var bounds := records.run_range(run)
		first = maxi(first, bounds.x)
		end = mini(end, bounds.y)
	var before := shown.size()
	var had_waiting := not _waiting.is_empty()
	# The waiting context records at the end come off,
	# to go under their error now or at the end again.
	shown.resize(shown.size() - _waiting.size())
	var levels := records.levels
	var tag_ids := records.tag_ids
	var texts := records.search_texts
	var contexts := records.contexts
	var any_tag := tag.is_empty() and more_tags.is_empty()
	# 1 by tag id for a tag shown; a tag these records lack has no id.
	var wanted := PackedByteArray()
	wanted.resize(records.tag_names.size())
	for name in PackedStringArray([tag]) + more_tags:
		if records.tag_id(name) >= 0:
			wanted[records.tag_id(name)] = 1
	var query := _words
	var level := min_level
	var hidden := hidden_levels
	# Locals: a member's access costs more in loops of 100 000.
	var counts := tag_counts
	var by_level := level_counts
	var passed := 0
	var found := shown
	var no_pairs := _pairs.is_empty()
	var waiting := _waiting
	var with_context := show_context
	for i in range(first, end):
		by_level[levels[i]] += 1
		if levels[i] < level or (hidden & (1 << levels[i])) != 0:
			continue
		var is_context := contexts[i] == 1
		if is_context and not with_context:
			continue
		var id := tag_ids[i]
		counts[id] += 1
		passed += 1
		if ((any_tag or wanted[id] == 1) and (query.is_empty() or texts[i].contains(query))
				and (no_pairs or _has_pairs(records, i, texts[i]))):
			if is_context:
				waiting.append(i)
			else:
				found.append(i)
		# An error takes the waiting records of its context
		# under it, whether or not it is shown itself.
		if (not waiting.is_empty() and levels[i] >= LogRecords.ERROR_LEVEL
				and records.error_contexts.has(i)):
			var children: PackedInt32Array = records.error_contexts[i]
			var kept := PackedInt32Array()
			for w in waiting:
				if children.has(w):
					found.append(w)
				else:
					kept.append(w)
			waiting = kept
	found.append_array(waiting)
	tag_counts = counts
	level_counts = by_level
	shown = found
	_waiting = waiting
	level_count += passed
	_checked = count
	return shown.size() != before or had_waiting or not _waiting.is_empty()


## Whether record `index` has every pair searched, its key and value whole.
func _has_pairs(records: LogRecords, index: int, search_text: String) -> bool:
	for pair in _pairs:
		# The text holds "key=value" wherever the record has the pair: a quick no.
		if not search_text.contains(pair[0] + "=" + pair[1]):
			return false
		var found := false
		var pairs: Dictionary = records.attached[index]
		for key: String in pairs:
			if key.to_lower() == pair[0] and (pairs[key] as String).to_lower() == pair[1]:
				found = true
				break
		if not found:
			return false
	return true


## Records of `tag` among those of the run and level chosen.
func tag_count(records: LogRecords, tag_name: String) -> int:
	var id := records.tag_id(tag_name)
	return tag_counts[id] if id >= 0 and id < tag_counts.size() else 0


## "N of M records shown", and how many lines were not records.
func summary(records: LogRecords) -> String:
	var total := records.size()
	if run != ALL_RUNS and run < records.run_starts.size():
		var bounds := records.run_range(run)
		total = bounds.y - bounds.x
	var summary_text := "%d of %d records shown" % [shown.size(), total]
	var bad := records.bad_lines.size()
	if bad > 0:
		summary_text += ", %d %s not %s" % [bad, "line was" if bad == 1 else "lines were",
				"a record" if bad == 1 else "records"]
	return summary_text
