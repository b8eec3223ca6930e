@tool
extends OptionButton
## The Log panel's choice of what the table shows: the files of the log path
## (and files opened), then the sessions of the runs from this editor, each
## named by its instance, process id, file and start time.

signal file_chosen(path: String)
## The session at `index` of the debugger's sessions.
signal session_chosen(index: int)

const LogFiles := preload("log_files.gd")
const LogSession := preload("log_session.gd")

## A file's item id; a session's is SESSION_ID_BASE + its index.
const FILE_ID := 0
const SESSION_ID_BASE := 1

## What the items say, so that an unchanged list is not built again (an open list would close).
var _shown_items := []


func _init() -> void:
	tooltip_text = ("What the table shows: a file of the log path, or a game run from the editor "
			+ "(one session per instance).")
	fit_to_longest_item = false
	clip_text = true
	item_selected.connect(_on_selected)


## Lists `files` (of `log_path`) and `sessions`, with `shown_session` (an
## index) or else `shown_file` chosen.
func fill(files: PackedStringArray, log_path: String, sessions: Array[LogSession],
		shown_session: int, shown_file: String) -> void:
	var items := []
	for file in files:
		items.append([LogFiles.label_of(file, log_path), FILE_ID, file,
				ProjectSettings.globalize_path(file)])
	if files.is_empty():
		items.append(["(the sorvic_logger library is not loaded)", FILE_ID, "", ""])
	for index in sessions.size():
		var live := sessions[index]
		items.append(["%s (%s)" % [live.name_text(), live.state_text()], SESSION_ID_BASE + index,
				"", live.tooltip_text()])
	var chosen := -1
	for i in items.size():
		if (shown_session >= 0 and items[i][1] == SESSION_ID_BASE + shown_session) \
				or (shown_session < 0 and items[i][1] == FILE_ID and items[i][2] == shown_file):
			chosen = i
	if items != _shown_items:
		_shown_items = items
		clear()
		for i in items.size():
			add_item(items[i][0], items[i][1])
			set_item_metadata(i, items[i][2])
			set_item_tooltip(i, items[i][3])
	if chosen >= 0:
		select(chosen)
	tooltip_text = get_item_tooltip(selected) if selected >= 0 else ""


func _on_selected(index: int) -> void:
	var id := get_item_id(index)
	if id >= SESSION_ID_BASE:
		session_chosen.emit(id - SESSION_ID_BASE)
	else:
		file_chosen.emit(get_item_metadata(index))
