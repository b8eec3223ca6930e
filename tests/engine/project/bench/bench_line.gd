# The entry every case of the engine benchmark writes, and the console line Log
# prints for it (default template and tag width), for the bare print() it is
# measured against.
extends RefCounted

const TAG := "Bench"
const MESSAGE := "message"
# What `.attach("hp", 100).attach("id", i)` adds to the line, for an i of five digits.
const PAIRS_TEXT := "\thp=100, id=10000"
# The context ring of the case that keeps suppressed entries.
const CONTEXT_SIZE := 50


static func line(pairs: bool) -> String:
	var text := "%s\t%d\tINFO\t%s\t%s" % [Time.get_datetime_string_from_system(true) + "Z", Time.get_ticks_msec(),
			("[" + TAG + "]").lpad(34), MESSAGE]
	return text + PAIRS_TEXT if pairs else text
