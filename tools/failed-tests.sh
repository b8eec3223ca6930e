#!/usr/bin/env bash
# Says briefly why the last CTest run in a build folder failed, for the end of
# a long log: each failed test's name and its key lines (a driver's CMake
# Error message, gtest's "file:line: Failure" and what follows it, a GDScript
# runner's FAIL lines, a checker's "file:line: fault", a sanitizer's report),
# or the tail of its output where none of those is found. A few lines each,
# and a few tests.
#   failed-tests.sh BUILD_DIR
set -euo pipefail
build=$1
temporary="$build/Testing/Temporary"
if [ ! -f "$temporary/LastTest.log" ]; then
	echo "  no test ran: the configure or build step failed (its errors are above)"
	exit 0
fi
if [ ! -s "$temporary/LastTestsFailed.log" ]; then
	echo "  no test failed: a step after the tests did"
	exit 0
fi
# LastTestsFailed.log: one "number:name" a line.
awk -v max_tests=10 -v max_lines=12 -v width=300 '
	FNR == NR { sub(/^[0-9]+:/, ""); failed[$0] = 1; next }
	function emit(text) {
		if (shown >= max_lines) return
		if (length(text) > width) text = substr(text, 1, width) " ..."
		print "    " text
		shown++
	}
	# Lines that say why, and how many lines after each belong to it.
	function key(text) {
		if (text ~ /^CMake Error/) return 3
		if (text ~ /: Failure$/) return 4
		if (text ~ /^FAIL /) return 2
		if (text ~ /FAKE ENGINE FAULT|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:|^SUMMARY: /) return 0
		# A checker naming a place: "tests/x.gd:66: 101 columns, more than 100".
		if (text ~ /^[^ :]+\.[A-Za-z0-9]+:[0-9]+: /) return 0
		return -1
	}
	function report(   i, j, after, n, pass, driver) {
		if (reported >= max_tests) { more++; return }
		reported++
		print "  " name " (" seconds ")"
		shown = 0
		# The message of a driver first: it names the run that failed, and the cap must not cut it off.
		for (pass = 1; pass <= 2; pass++) {
			for (i = 1; i <= lines; i++) {
				after = key(out[i])
				driver = out[i] ~ /^CMake Error/
				if (after < 0 || (pass == 1 && !driver) || (pass == 2 && driver)) continue
				emit(out[i])
				# The lines that follow, up to a blank one or the next key line.
				for (j = i + 1; j <= lines && j <= i + after; j++) {
					if (out[j] ~ /^[[:space:]]*$/ || key(out[j]) >= 0) break
					emit(out[j])
				}
				i = j - 1
				found = 1
			}
		}
		if (!found && lines == 0) emit("(no output)")
		else if (!found) {
			# No key line: the last few lines of its output.
			n = 0
			for (i = lines; i >= 1 && n < 6; i--) if (out[i] !~ /^[[:space:]]*$/) n++
			for (i = i + 1; i <= lines; i++) if (out[i] !~ /^[[:space:]]*$/) emit(out[i])
		}
		if (shown >= max_lines) print "    (more in " logfile ")"
	}
	/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; mine = ($0 in failed); next }
	!mine { next }
	/^Output:$/ { getline; lines = 0; found = 0; reading = 1; next }
	reading && /^<end of output>$/ { reading = 0; next }
	reading { sub(/\r$/, ""); out[++lines] = $0; next }
	/^Test time = / { seconds = $4 " s" }
	/^Test Failed\.$/ { report(); mine = 0 }
	END {
		if (more) print "  ... and " more " more failed tests (" logfile ")"
		# LastTestsFailed.log outlives a run in which every test passed.
		if (!reported) print "  no test failed in the last run"
	}
' logfile="$temporary/LastTest.log" "$temporary/LastTestsFailed.log" "$temporary/LastTest.log"
