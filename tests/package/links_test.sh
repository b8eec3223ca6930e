#!/usr/bin/env bash
# The package check refuses an addon folder with a symbolic link in it (a
# versioned macOS framework) and accepts the flat layout.
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flat="$work/flat/bin/libsorvic_logger.framework"
mkdir -p "$flat/Resources"
touch "$flat/libsorvic_logger" "$flat/Resources/Info.plist"
"$check" "$work/flat" || { echo "FAIL: the flat framework was refused"; exit 1; }

versioned="$work/versioned/bin/libsorvic_logger.framework"
mkdir -p "$versioned/Versions/A/Resources"
touch "$versioned/Versions/A/libsorvic_logger" "$versioned/Versions/A/Resources/Info.plist"
ln -s A "$versioned/Versions/Current"
ln -s Versions/Current/libsorvic_logger "$versioned/libsorvic_logger"
if out=$("$check" "$work/versioned" 2>&1); then
	echo "FAIL: a framework with symbolic links was accepted"
	exit 1
fi
echo "$out"
echo "$out" | grep -q "Versions/Current" || { echo "FAIL: the refusal does not name the link"; exit 1; }
echo "flat framework accepted, versioned one refused"
