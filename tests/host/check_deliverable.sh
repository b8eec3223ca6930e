#!/bin/sh
# Checks on the shipped Linux shared object: check_deliverable.sh exports|glibc|needed LIBRARY
set -eu
check="$1"
lib="$2"
[ -f "$lib" ] || { echo "no such library: $lib"; exit 1; }

case "$check" in
exports)
	# Defined dynamic symbols, without the version-definition entries the linker adds.
	symbols=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort -u)
	echo "exported: $symbols"
	[ "$symbols" = "logger_library_init" ] || { echo "FAIL: exports other than logger_library_init"; exit 1; }
	;;
glibc)
	newest=$(objdump -T "$lib" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
	echo "newest GLIBC version needed: ${newest:-none}"
	if [ -n "$newest" ]; then
		highest=$(printf '%s\n2.34\n' "$newest" | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
		[ "$highest" = "2.34" ] || { echo "FAIL: needs GLIBC_$newest, above 2.34"; exit 1; }
	fi
	;;
needed)
	needed=$(readelf -d "$lib" | awk '/\(NEEDED\)/ { print $NF }' | tr -d '[]')
	echo "needed: $needed"
	if echo "$needed" | grep -E -q 'libstdc\+\+|libgcc_s'; then
		echo "FAIL: depends on the C++ runtime"
		exit 1
	fi
	;;
*)
	echo "unknown check: $check"
	exit 2
	;;
esac
echo "ok"
