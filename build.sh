#!/usr/bin/env bash
# Builds the addon's library for one platform into addons/sorvic_logger/,
# installing the packages the build needs first:
#   ./build.sh                Linux x86-64 (with the editor plugin and lnav format)
#   ./build.sh windows        Windows x86-64 DLL, cross-built with MinGW-w64
#   ./build.sh linux-arm64    Linux arm64, cross-built with g++-aarch64-linux-gnu
# The macOS framework is built on a Mac: cmake --workflow --preset macos.
set -euo pipefail
cd "$(dirname "$0")"
platform="${1:-linux}"
case "$platform" in
	linux) preset=release ;;
	windows) preset=windows ;;
	linux-arm64) preset=linux-arm64 ;;
	*) echo "usage: $0 [linux|windows|linux-arm64]" >&2; exit 2 ;;
esac
tools/install-deps.sh "$platform"
cmake --workflow --preset "$preset"
echo "Addon laid out in $(pwd)/addons/sorvic_logger"
