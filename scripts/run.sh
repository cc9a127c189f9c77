#!/usr/bin/env bash
# Sets up, builds and runs cvpc_native on the stand-in library. Without a display it runs headless
# with the GL call log (build/gl.log); arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${CV_WINDOW:-}" ]; then
  export CV_GLLOG="${CV_GLLOG:-build/gl.log}"
fi
if [ $# -eq 0 ]; then set -- build/libCorvane.so; fi
exec build/cvpc_native "$@"
