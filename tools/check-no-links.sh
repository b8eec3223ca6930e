#!/usr/bin/env bash
# Refuses a folder that holds a symbolic link anywhere (exit 1, naming each).
# An unzip that drops links, as the editor's asset library installer does,
# would leave such a bundle broken, so none goes into the package.
set -euo pipefail
dir="${1:?usage: $0 FOLDER}"
[ -d "$dir" ] || { echo "no such folder: $dir" >&2; exit 2; }
links=$(find "$dir" -type l)
if [ -n "$links" ]; then
	echo "Refusing to package $dir: it holds symbolic links, which an unzip may drop:" >&2
	echo "$links" >&2
	exit 1
fi
