#!/usr/bin/env bash
# The package check refuses an addon folder that lacks a library its
# .gdextension names, naming the missing one, and accepts a complete folder.
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

addon="$work/addons/sorvic_logger"
mkdir -p "$addon/bin/libsorvic_logger.framework"
cat > "$addon/sorvic_logger.gdextension" <<'END'
[configuration]

entry_symbol = "logger_library_init"

[libraries]

linux.x86_64 = "res://addons/sorvic_logger/bin/libsorvic_logger.linux.x86_64.so"
linux.arm64 = "res://addons/sorvic_logger/bin/libsorvic_logger.linux.arm64.so"
macos = "res://addons/sorvic_logger/bin/libsorvic_logger.framework"
END
touch "$addon/bin/libsorvic_logger.linux.x86_64.so"
if out=$("$check" "$addon" 2>&1); then
	echo "FAIL: an addon without its arm64 library was accepted"
	exit 1
fi
echo "$out"
echo "$out" | grep -q "linux.arm64: res://addons/sorvic_logger/bin/libsorvic_logger.linux.arm64.so" ||
	{ echo "FAIL: the refusal does not name the missing library"; exit 1; }
echo "$out" | grep -q "linux.x86_64\|macos:" && { echo "FAIL: the refusal names a library that is there"; exit 1; }

touch "$addon/bin/libsorvic_logger.linux.arm64.so"
"$check" "$addon" || { echo "FAIL: the complete addon was refused"; exit 1; }
echo "addon lacking a library refused, complete one accepted"
