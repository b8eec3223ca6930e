#!/usr/bin/env bash
# Builds and runs every test: unit, host (under ASan/UBSan), threads (under
# TSan), fuzzing, the release checks and the engine suite (needs GODOT set to
# an engine binary; skipped otherwise).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
for preset in ci asan tsan fuzz; do
	echo "==== $preset ===="
	cmake --workflow --preset "$preset"
done
