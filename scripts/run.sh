#!/usr/bin/env bash
# Sets up, builds what it runs (the program, the stand-in library and the stand-in asset pack
# build/assets) and runs cvpc_native on them: the start-up steps and a few frames, in a window
# when a display is set, else headless with the GL call log (build/gl.log). The save folder is
# build/userdata, so that a run writes nothing into the source tree. Arguments are passed to the
# program; CV_* variables already set are kept (CV_ASSETS names another asset folder, CV_DATA
# another save folder). The Java call trace is off here (CV_QUIET_JAVA).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh cvpc_native standin standin_assets
export CV_STEPS="${CV_STEPS-create,surface,frame}"
export CV_FRAMES="${CV_FRAMES-3}"
export CV_ASSETS="${CV_ASSETS-build/assets}"
export CV_DATA="${CV_DATA-build/userdata}"
if [ -z "${DISPLAY:-}" ] && [ -z "${CV_WINDOW:-}" ]; then
  export CV_GLLOG="${CV_GLLOG:-build/gl.log}"
else
  export CV_WINDOW="${CV_WINDOW:-1}"
fi
export CV_QUIET_JAVA="${CV_QUIET_JAVA-1}"
if [ $# -eq 0 ]; then set -- build/libCorvane.so; fi
exec build/cvpc_native "$@"
