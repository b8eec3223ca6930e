#!/usr/bin/env bash
# Refuses an addon folder that lacks a library its .gdextension names (exit 1,
# naming each): the engine on that platform would fail to load the addon.
#   check-libraries.sh ADDON_FOLDER    (the folder res://addons/<name>/ stands for)
set -euo pipefail
dir="${1:?usage: $0 ADDON_FOLDER}"
extension=$(find "$dir" -maxdepth 1 -name '*.gdextension' | head -n 1)
[ -n "$extension" ] || { echo "Refusing to package $dir: it holds no .gdextension file" >&2; exit 1; }
# res:// is the game project's folder, two levels above the addon's.
project=$(cd "$dir/../.." && pwd)
missing=()
while IFS= read -r line; do
	# Lines of [libraries]: feature = "res://path"
	feature=$(echo "$line" | sed -n 's/^[[:space:]]*\([^=[:space:]]*\)[[:space:]]*=.*$/\1/p')
	library=$(echo "$line" | sed -n 's/^[^=]*=[[:space:]]*"res:\/\/\(.*\)"[[:space:]]*$/\1/p')
	[ -n "$feature" ] && [ -n "$library" ] || continue
	[ -e "$project/$library" ] || missing+=("$feature: res://$library")
done < <(sed -n '/^\[libraries\]/,/^\[/p' "$extension")
if [ ${#missing[@]} -gt 0 ]; then
	echo "Refusing to package $dir: $(basename "$extension") names libraries that are not built:" >&2
	printf '  %s\n' "${missing[@]}" >&2
	echo "Build them with ./build.sh, ./build.sh windows and ./build.sh linux-arm64; the macOS framework on a Mac (cmake --workflow --preset macos), copied into $dir/bin/." >&2
	exit 1
fi
