#!/usr/bin/env bash
# Installs the Debian packages a build or the tests need, when any is missing:
#   install-deps.sh linux|windows|linux-arm64|test
# Run as root (CI does); otherwise it prints the command to run.
set -euo pipefail

BUILD_PACKAGES=(cmake ninja-build g++ binutils)
WINDOWS_PACKAGES=(mingw-w64)
ARM64_PACKAGES=(g++-aarch64-linux-gnu)
# The tests build every platform's library and run the Windows programs under
# Wine, the arm64 ones under qemu-user; xz-utils unpacks the test engines.
TEST_PACKAGES=("${WINDOWS_PACKAGES[@]}" "${ARM64_PACKAGES[@]}" googletest libgtest-dev libbenchmark-dev
	rapidjson-dev clang clang-format libclang-rt-14-dev wine64 qemu-user lnav xz-utils)

case "${1:-linux}" in
	linux) wanted=("${BUILD_PACKAGES[@]}") ;;
	windows) wanted=("${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}") ;;
	linux-arm64) wanted=("${BUILD_PACKAGES[@]}" "${ARM64_PACKAGES[@]}") ;;
	test) wanted=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
	*) echo "usage: $0 [linux|windows|linux-arm64|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
	echo "Missing packages: ${missing[*]}" >&2
	echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
	exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another install on the machine to finish instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=600)
apt-get "${lock_wait[@]}" update -qq
apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
