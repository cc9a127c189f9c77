#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 (amd64) machine.
# Safe to run again: it does nothing when every package is already present.
set -euo pipefail

PKGS=(
  cmake ninja-build ccache g++-multilib python3 xvfb xauth
  libsdl2-dev:i386 libbullet-dev:i386 libspeex-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  libgl-dev:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing=("${PKGS[@]}")
else
  for p in "${PKGS[@]}"; do
    st=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$st" = installed ] || missing+=("$p")
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
