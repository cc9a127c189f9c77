#!/usr/bin/env bash
# Configures and builds in ./build: the targets named as arguments, or everything (program,
# stand-in library and pack, tests, benchmarks) without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
type=${CV_BUILD_TYPE:-RelWithDebInfo}
# A configured build with the same type is left to Ninja, which configures again by itself when a
# build file or a globbed folder changed.
if [ ! -f build/build.ninja ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" build/CMakeCache.txt 2>/dev/null; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
fi
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build build -j "${CV_JOBS:-$(nproc)}" "${targets[@]}"
