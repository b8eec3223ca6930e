#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Run as root (CI does); otherwise it prints the command to run.
set -euo pipefail

BUILD_PACKAGES=(cmake ninja-build g++ binutils)
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev rapidjson-dev clang libclang-rt-14-dev mingw-w64 wine64 lnav)

case "${1:-build}" in
	build) wanted=("${BUILD_PACKAGES[@]}") ;;
	test) wanted=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
	*) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
	echo "Missing packages: ${missing[*]}" >&2
	echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
	exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
