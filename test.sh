#!/usr/bin/env bash
# Builds and runs every test: unit, host (under ASan/UBSan), threads (under
# TSan), fuzzing, the release checks, the engine suite (needs GODOT set to
# an engine binary; skipped otherwise) and the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
for preset in ci asan tsan fuzz windows-tests; do
	echo "==== $preset ===="
	cmake --workflow --preset "$preset"
done
