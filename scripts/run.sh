#!/usr/bin/env bash
# Installs what is missing, builds what it runs (the program, the stand-in library and the
# stand-in asset pack build/assets) and starts cvpc_native on them as a player starts it: on the
# front-end menu, the saves in build/userdata (so the next start offers the checkpoint again),
# without the Java call trace.
#  - With a display: in a window, until the window is closed.
#  - Without one (or with CV_GLLOG or CV_WINDOW=0): a headless run of 600 frames that writes its
#    GL calls to build/gl.log, and ends by itself.
# Settings already set win over these; arguments go to the program (the library first). The
# program runs in the caller's folder, so relative paths, in the arguments and in the settings,
# are the caller's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" cvpc_native standin standin_assets

# Why there is no display to open the window on (empty when there is one): none is named, or a
# local X display's server has no socket.
no_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return; fi
  if [ -z "${DISPLAY:-}" ]; then
    echo "no display (DISPLAY is not set)"
  elif [[ $DISPLAY =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
    echo "no X server at DISPLAY=$DISPLAY"
  fi
}

export CV_STEPS="${CV_STEPS-create,surface,frame}"
export CV_DEVICE="${CV_DEVICE-cvpc}"
export CV_ASSETS="${CV_ASSETS-$build/assets}"
export CV_DATA="${CV_DATA-$build/userdata}"
export CV_QUIET_JAVA="${CV_QUIET_JAVA-1}"
why=""
if [ "${CV_GLLOG:-0}" != 0 ]; then
  why="CV_GLLOG is set"
elif [ "${CV_WINDOW:-}" = 0 ]; then
  why="CV_WINDOW=0"
else
  why=$(no_display)
fi
if [ -z "$why" ]; then
  export CV_WINDOW="${CV_WINDOW-1}"
  export CV_FRAMES="${CV_FRAMES-0}"
else
  export CV_GLLOG="${CV_GLLOG-$build/gl.log}"
  export CV_FRAMES="${CV_FRAMES-600}"
  if [ "$CV_GLLOG" = 0 ]; then
    echo "run.sh: $why: $CV_FRAMES frames headless, without a GL call log (CV_GLLOG=0)"
  else
    echo "run.sh: $why: $CV_FRAMES frames headless, the GL calls go to $CV_GLLOG"
  fi
fi
if [ $# -eq 0 ]; then set -- "$build/libCorvane.so"; fi
exec "$build/cvpc_native" "$@"
