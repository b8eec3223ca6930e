#!/usr/bin/env bash
# Makes sorvic_logger-<version>.zip: addons/sorvic_logger/ with the extension
# file, every library built so far, a license and a readme, as the engine's
# asset library expects, with the editor's log viewer plugin and the lnav
# format. Builds the Linux library, and the Windows one when the MinGW-w64
# toolchain is installed; a macOS framework built on a Mac and copied into
# addons/sorvic_logger/bin/ is included too. A folder that holds a symbolic
# link (a versioned macOS framework) is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(sorvic_logger VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tools/install-deps.sh linux
cmake --workflow --preset release
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
	cmake --workflow --preset windows
fi
cp LICENSE addons/sorvic_logger/LICENSE.txt
cp sorvic-logger/addon/README.txt addons/sorvic_logger/README.txt
tools/check-no-links.sh addons/sorvic_logger
archive="sorvic_logger-${version}.zip"
rm -f "$archive"
cmake -E tar cf "$archive" --format=zip addons/sorvic_logger
echo "Wrote $archive"
