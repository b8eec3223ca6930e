# The entry every case of the engine benchmark writes, and the console line Log
# prints for it (default template and tag width), for the bare print() it is
# measured against.
extends RefCounted

const TAG := "Bench"
const MESSAGE := "message"
# What `.attach("hp", 100).attach("id", i)` adds to the line, for an i of five digits.
const PAIRS_TEXT := "\thp=100, id=10000"
# What the eight pairs of the longer case add (see log_cases.gd).
const EIGHT_PAIRS_TEXT := "\thp=100, id=10000, x=1, y=2, z=3, state=idle, team=blue, zone=north"
# The context ring of the case that keeps suppressed entries.
const CONTEXT_SIZE := 50


static func line(pairs: bool) -> String:
	return line_with(PAIRS_TEXT if pairs else "")


static func line_with(pairs_text: String) -> String:
	var text := "%s\t%d\tINFO\t%s\t%s" % [Time.get_datetime_string_from_system(true) + "Z",
			Time.get_ticks_msec(),
			("[" + TAG + "]").lpad(34), MESSAGE]
	return text + pairs_text
