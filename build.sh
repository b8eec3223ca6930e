#!/usr/bin/env bash
# Builds the addon: addons/sorvic_logger/ with the Linux library, ready to copy
# into a game project's addons/ folder.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake --workflow --preset release
echo "Addon laid out in $(pwd)/addons/sorvic_logger"
