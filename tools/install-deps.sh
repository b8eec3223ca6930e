#!/usr/bin/env bash
# Installs the Debian packages a build or the tests need, when any is missing:
#   install-deps.sh linux|windows|linux-arm64|test
# Run as root (CI does); otherwise it prints the command to run.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(cmake ninja-build g++ binutils)
WINDOWS_PACKAGES=(mingw-w64)
ARM64_PACKAGES=(g++-aarch64-linux-gnu)
# The shipper pipelines run Debian's rsyslog and syslog-ng, which conflict as
# packages and would each install a system service: both are unpacked into
# build/shippers instead (below), and only the libraries they load installed.
SHIPPERS=(rsyslog syslog-ng-core)
SHIPPER_LIBRARIES=(libestr0 libfastjson4 liblognorm5 libivykis0 libnet1 libjson-c5 libwrap0 libpcre3 libglib2.0-0 libcap2)
# The tests build every platform's library and run the Windows programs under
# Wine, the arm64 ones under qemu-user; xz-utils unpacks the test engines; jq
# reads what the shipper pipelines received.
TEST_PACKAGES=("${WINDOWS_PACKAGES[@]}" "${ARM64_PACKAGES[@]}" googletest libgtest-dev libbenchmark-dev
	rapidjson-dev clang clang-format libclang-rt-14-dev wine64 qemu-user lnav xz-utils jq "${SHIPPER_LIBRARIES[@]}")

case "${1:-linux}" in
	linux) wanted=("${BUILD_PACKAGES[@]}") ;;
	windows) wanted=("${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}") ;;
	linux-arm64) wanted=("${BUILD_PACKAGES[@]}" "${ARM64_PACKAGES[@]}") ;;
	test) wanted=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
	*) echo "usage: $0 [linux|windows|linux-arm64|test]" >&2; exit 2 ;;
esac

# The shippers, unpacked where the pipeline tests look (apt-get download needs no root).
unpack_shippers() {
	local dir=build/shippers
	[ -x "$dir/root/usr/sbin/rsyslogd" ] && [ -x "$dir/root/usr/sbin/syslog-ng" ] && return 0
	mkdir -p "$dir/debs"
	download() { (cd "$dir/debs" && apt-get download -qq "${SHIPPERS[@]}"); }
	# The package lists may be older than the archive's current versions.
	download || { [ "$(id -u)" -eq 0 ] && apt-get -o DPkg::Lock::Timeout=600 update -qq && download; } || {
		echo "Could not download ${SHIPPERS[*]}: the shipper pipelines will be skipped" >&2
		return 0
	}
	for deb in "$dir"/debs/*.deb; do
		dpkg-deb -x "$deb" "$dir/root"
	done
}

missing=()
for package in "${wanted[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
	[ "${1:-linux}" = test ] && unpack_shippers
	exit 0
fi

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
[ "${1:-linux}" = test ] && unpack_shippers
