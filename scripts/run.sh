#!/usr/bin/env bash
# Installs what is missing, builds what it runs (the program, the stand-in library and the
# stand-in asset pack build/assets) and starts cvpc_native on them as a player starts it: on the
# front-end menu, the saves in the program's default save folder (~/.local/share/cvpc_native/saves,
# so the next start offers the checkpoint again; a former build/userdata is taken over once),
# without the Java call trace. A direct start (CV_DEVICE other than cvpc) stores its new game over
# slot 0: it keeps its own save folder, ~/.local/share/cvpc_native/direct-start, so that it never
# sets the menu's checkpoint aside. Both under $XDG_DATA_HOME when that is set.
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
# Quiet when there is nothing to build: only the lines of a build that does something show (the
# check of the stand-in pack, which runs at every build, shows only when it writes files again).
bash "$root/scripts/build.sh" cvpc_native standin standin_assets 2>&1 |
  { grep -v -x -e '\[0/[0-9]*\] Re-checking globbed directories\.\.\.' -e 'ninja: no work to do\.' \
      -e '\[[0-9]*/[0-9]*\] Checking the stand-in asset pack' || true; }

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

# The frames a value of CV_FRAMES runs, read as the program reads it: digits only, at most
# 2147483647, empty for its default of 1; fails for a value the program refuses.
frame_count() {
  local v=${1:-1}
  [[ $v =~ ^[0-9]+$ ]] || return 1
  while [[ $v == 0?* ]]; do v=${v#0}; done
  [ ${#v} -le 10 ] && [ "$v" -le 2147483647 ] || return 1
  echo "$v"
}

export CV_STEPS="${CV_STEPS-create,surface,frame}"
export CV_DEVICE="${CV_DEVICE-cvpc}"
export CV_ASSETS="${CV_ASSETS-$build/assets}"
data_home=${XDG_DATA_HOME:-}
if [[ $data_home != /* ]]; then data_home=${HOME:-$PWD}/.local/share; fi
if [ -z "${CV_DATA:-}" ]; then
  if [ "$CV_DEVICE" != cvpc ]; then
    mkdir -p "$data_home/cvpc_native"
    export CV_DATA="$data_home/cvpc_native/direct-start"
  else
    export CV_OLD_DATA="${CV_OLD_DATA-$build/userdata}"
  fi
fi
export CV_QUIET_JAVA="${CV_QUIET_JAVA-1}"
why=""
if [ "${CV_GLLOG:-0}" != 0 ]; then
  why="CV_GLLOG is set"
elif [ "${CV_WINDOW:-}" = 0 ]; then
  why="CV_WINDOW=0"
else
  why=$(no_display)
fi
# An option (--help, --version, or one the program refuses) runs no frames: nothing to say then.
frames=1
for arg in "$@"; do
  if [ "$arg" = -- ]; then break; fi
  if [[ $arg == -?* ]]; then frames=0; fi
done
if [ $frames = 0 ]; then
  :
elif [ -z "$why" ]; then
  export CV_WINDOW="${CV_WINDOW-1}"
  export CV_FRAMES="${CV_FRAMES-0}"
else
  export CV_GLLOG="${CV_GLLOG-$build/gl.log}"
  export CV_FRAMES="${CV_FRAMES-600}"
  # Said only of a count the program takes: it refuses any other with a line of its own.
  if count=$(frame_count "$CV_FRAMES"); then
    frames_said="$count frame$([ "$count" = 1 ] || echo s) headless"
    if [ "$CV_GLLOG" = 0 ]; then
      echo "run.sh: $why: $frames_said, without a GL call log (CV_GLLOG=0)"
    else
      echo "run.sh: $why: $frames_said, the GL calls go to $CV_GLLOG"
    fi
  fi
fi
if [ $# -eq 0 ]; then set -- "$build/libCorvane.so"; fi
exec "$build/cvpc_native" "$@"
