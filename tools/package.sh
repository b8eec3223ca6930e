#!/usr/bin/env bash
# Makes sorvic_logger-<version>.zip: addons/sorvic_logger/ with the extension
# file, a library for every platform it names, a license and a readme, as the
# engine's asset library expects, with the editor's log viewer plugin and the
# lnav format. Builds the Linux x86-64, Linux arm64 and Windows libraries
# (installing their toolchains); the macOS framework, built on a Mac, must be
# copied into addons/sorvic_logger/bin/ first. A folder that lacks a library
# the .gdextension names, or holds a symbolic link (a versioned macOS
# framework), is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(sorvic_logger VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for platform in linux windows linux-arm64; do
	./build.sh "$platform"
done
cp LICENSE addons/sorvic_logger/LICENSE.txt
cp sorvic-logger/addon/README.txt addons/sorvic_logger/README.txt
tools/check-libraries.sh addons/sorvic_logger
tools/check-no-links.sh addons/sorvic_logger
archive="sorvic_logger-${version}.zip"
rm -f "$archive"
cmake -E tar cf "$archive" --format=zip addons/sorvic_logger
echo "Wrote $archive"
