#!/bin/sh
# Checks on the shipped library.
#   Linux shared object: check_deliverable.sh exports|glibc|needed LIBRARY [TOOL]
#   Windows DLL:         check_deliverable.sh dll-exports|dll-imports LIBRARY [OBJDUMP]
# TOOL is the target's binutils program the check reads the library with: nm
# for exports, objdump for glibc, readelf for needed; for the DLL the MinGW
# objdump, which reads its export and import tables.
set -eu
check="$1"
lib="$2"
tool="${3:-}"
[ -f "$lib" ] || { echo "no such library: $lib"; exit 1; }

case "$check" in
exports)
	# Defined dynamic symbols, without the version-definition entries the linker adds.
	symbols=$("${tool:-nm}" -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort -u)
	echo "exported: $symbols"
	[ "$symbols" = "logger_library_init" ] || { echo "FAIL: exports other than logger_library_init"; exit 1; }
	;;
glibc)
	newest=$("${tool:-objdump}" -T "$lib" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
	echo "newest GLIBC version needed: ${newest:-none}"
	if [ -n "$newest" ]; then
		highest=$(printf '%s\n2.34\n' "$newest" | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
		[ "$highest" = "2.34" ] || { echo "FAIL: needs GLIBC_$newest, above 2.34"; exit 1; }
	fi
	;;
needed)
	needed=$("${tool:-readelf}" -d "$lib" | awk '/\(NEEDED\)/ { print $NF }' | tr -d '[]')
	echo "needed: $needed"
	if echo "$needed" | grep -E -q 'libstdc\+\+|libgcc_s'; then
		echo "FAIL: depends on the C++ runtime"
		exit 1
	fi
	;;
dll-exports)
	# Exports by ordinal without a name count too: the address table must hold exactly one entry.
	table=$("${tool:-x86_64-w64-mingw32-objdump}" -p "$lib")
	count=$(echo "$table" | awk '/^[[:space:]]*Export Address Table[[:space:]]+[0-9a-fA-F]+$/ { print $NF; exit }')
	names=$(echo "$table" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[[:space:]]*\[/ { print $NF; next } on { exit }')
	echo "export address entries: ${count:-none}; exported names: $(echo $names)"
	[ "$names" = "logger_library_init" ] || { echo "FAIL: exports other than logger_library_init"; exit 1; }
	[ -n "$count" ] && [ $((0x$count)) -eq 1 ] || { echo "FAIL: the export address table must hold one entry"; exit 1; }
	;;
dll-imports)
	# Windows' own DLLs only; MinGW's runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are linked in.
	imports=$("${tool:-x86_64-w64-mingw32-objdump}" -p "$lib" | awk '/^[[:space:]]*DLL Name:/ { print $NF }')
	echo "imports: $(echo $imports)"
	[ -n "$imports" ] || { echo "FAIL: no import table found"; exit 1; }
	others=$(echo "$imports" | grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-[a-z0-9-]+\.dll|ntdll\.dll|advapi32\.dll|user32\.dll|ws2_32\.dll|bcrypt\.dll|shell32\.dll|ole32\.dll' || true)
	[ -z "$others" ] || { echo "FAIL: imports non-system DLLs: $(echo $others)"; exit 1; }
	;;
*)
	echo "unknown check: $check"
	exit 2
	;;
esac
echo "ok"
