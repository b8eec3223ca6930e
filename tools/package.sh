#!/usr/bin/env bash
# Makes sorvic_logger-<version>.zip: addons/sorvic_logger/ with the extension
# file, the libraries it names, a license and a readme, as the engine's asset
# library expects, with the editor's log viewer plugin and the lnav format.
#   tools/package.sh [--macos] [--output FOLDER]
# Builds the Linux x86-64, Linux arm64 and Windows libraries (installing their
# toolchains). The zip's .gdextension names exactly the libraries the zip
# holds, so the engine never looks for one that isn't there; the macOS
# framework can't be built here and is left out, unless --macos is given:
# then the framework, built on a Mac and copied into addons/sorvic_logger/bin/,
# goes in too, and the script refuses to package without it. A symbolic link
# in the addon (a versioned framework) is refused. The zip goes to FOLDER
# (default: the project folder).
set -euo pipefail
cd "$(dirname "$0")/.."
with_macos=false
output=.
while [ $# -gt 0 ]; do
	case "$1" in
		--macos) with_macos=true ;;
		--output) output="${2:?--output needs a folder}"; shift ;;
		*) echo "usage: $0 [--macos] [--output FOLDER]" >&2; exit 2 ;;
	esac
	shift
done
version=$(sed -n 's/^project(sorvic_logger VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for platform in linux windows linux-arm64; do
	./build.sh "$platform"
done

# The addon as it goes into the zip, laid out apart from the one builds add to.
stage=build/package
addon="$stage/addons/sorvic_logger"
rm -rf "$stage"
mkdir -p "$stage/addons"
cp -R addons/sorvic_logger "$addon"
cp LICENSE "$addon/LICENSE.txt"
cp sorvic-logger/addon/README.txt "$addon/README.txt"
extension="$addon/sorvic_logger.gdextension"
macos_line='^[[:space:]]*macos[.=[:space:]]'
if $with_macos; then
	# As the source names it; refused without the framework, named where it goes.
	tools/check-libraries.sh addons/sorvic_logger
	cp sorvic-logger/addon/sorvic_logger.gdextension "$extension"
else
	grep -v "$macos_line" sorvic-logger/addon/sorvic_logger.gdextension >"$extension"
	rm -rf "$addon/bin/libsorvic_logger.framework"
	echo "Left out: macOS (libsorvic_logger.framework), which is built on a Mac with" \
		"'cmake --workflow --preset macos'; copy it into addons/sorvic_logger/bin/ and run $0 --macos to include it."
fi
tools/check-libraries.sh "$addon"
tools/check-no-links.sh "$addon"
# Nothing in bin/ that the .gdextension doesn't name.
for library in "$addon"/bin/*; do
	grep -q "res://addons/sorvic_logger/bin/$(basename "$library")\"" "$extension" ||
		{ echo "Refusing to package $addon: bin/$(basename "$library") is not named by the .gdextension" >&2; exit 1; }
done

mkdir -p "$output"
archive="$(cd "$output" && pwd)/sorvic_logger-${version}.zip"
rm -f "$archive"
(cd "$stage" && cmake -E tar cf "$archive" --format=zip addons/sorvic_logger)
echo "Wrote $archive with: $(cd "$addon/bin" && echo *)"
