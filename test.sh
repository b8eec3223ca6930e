#!/usr/bin/env bash
# Builds and runs every test: unit, host (under ASan/UBSan), threads (under
# TSan), fuzzing, the release checks, the engine suite (needs GODOT set to
# an engine binary; skipped otherwise), the Windows build's tests under Wine
# (its engine suite needs GODOT_WINDOWS) and the Linux arm64 build's under
# qemu-user. Every preset runs even when one fails; the script fails if any did,
# and ends with each failed test's name and why (tools/failed-tests.sh), as a
# log viewer that shows only the tail still shows that.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
failed=()
for preset in ci asan tsan fuzz windows-tests linux-arm64-tests; do
	echo "==== $preset ===="
	# A run that stops before its tests must not be summed up by an earlier one's.
	rm -f "build/$preset/Testing/Temporary/LastTest.log" "build/$preset/Testing/Temporary/LastTestsFailed.log"
	if ! cmake --workflow --preset "$preset"; then
		failed+=("$preset")
	fi
done
if [ ${#failed[@]} -gt 0 ]; then
	for preset in "${failed[@]}"; do
		echo "==== $preset failed ===="
		tools/failed-tests.sh "build/$preset" || true
	done
	echo "==== failed: ${failed[*]} ===="
	exit 1
fi
echo "==== every preset passed ===="
