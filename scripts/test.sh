#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, CV_JOBS at a time (default: the
# processor count). Each test may take CV_TEST_TIMEOUT seconds (default 1800), read as the tests
# run: ctest's limit of each test and the guards of its children follow it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
# The suite stays offline: every socket of the program and its tests reaches loopback only.
export CV_NET_LOOPBACK=1
ctest --output-on-failure -j "${CV_JOBS:-$(nproc)}"
