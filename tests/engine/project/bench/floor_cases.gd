# The yardstick case of the engine benchmark (see log_bench.gd): the floor
# extension of ../shared/yardstick, a minimal extension in C that makes only
# the engine calls an entry can't avoid (a new object for the script, two clock
# reads, the print of the line, a 4 KiB write and flush every 32 entries, tag
# and message read as UTF-8), called as Log.info is. Loaded only where the
# driver laid the extension out beside the addon: a project without it
# couldn't compile the calls.
extends RefCounted

const BenchLine := preload("res://bench/bench_line.gd")

var _entries: int


func _init(entries: int, line: String) -> void:
	_entries = entries
	Floor.set_line(line)


func cases() -> Array[Array]:
	return [["yardstick", _yardstick]]


func _yardstick() -> void:
	for i in _entries:
		Floor.entry_read(BenchLine.TAG, BenchLine.MESSAGE)
