#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
# The suite stays offline: every socket of the program and its tests reaches loopback only.
export CV_NET_LOOPBACK=1
ctest --output-on-failure -j "$(nproc)" --timeout 600
