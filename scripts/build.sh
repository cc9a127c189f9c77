#!/usr/bin/env bash
# Configures and builds in ./build: the targets named as arguments, or everything (program,
# stand-in library and pack, tests, benchmarks) without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CV_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build build -j "${CV_JOBS:-$(nproc)}" "${targets[@]}"
