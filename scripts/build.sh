#!/usr/bin/env bash
# Configures and builds everything (program, stand-in library, tests, benchmarks) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CV_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j "${CV_JOBS:-$(nproc)}"
