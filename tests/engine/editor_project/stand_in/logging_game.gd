## A game that logs through the library itself, played by the editor check
## where the library sends live records: five entries, then it idles until
## the editor stops it (with a kill), which must leave all five in the file.
extends Node

## The lines of the five entries, in order.
const ENTRY_LINES: PackedInt32Array = [12, 13, 14, 19, 20]


func _ready() -> void:
	Log.open_log()
	Log.info("Live", "First")
	Log.warning("Live", "Second").attach("n", 2)
	Log.info("Live", "Third")
	_last_two()


func _last_two() -> void:
	Log.error("Live", "Fourth")
	Log.info("Live", "Fifth")
