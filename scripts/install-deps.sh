#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 (amd64) machine.
# Safe to run again: it does nothing when every package is already present.
set -euo pipefail

PKGS=(
  cmake ninja-build ccache g++-multilib python3 xvfb xauth
  libsdl2-dev:i386 libbullet-dev:i386 libspeex-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libexpat1-dev:i386
  libfreetype-dev:i386 fonts-dejavu-core fonts-urw-base35 python3-fonttools
  lame speex libmpg123-dev:i386 python3-numpy python3-scipy
  nettle-dev:i386 libgmp-dev:i386 openssl
  libgl-dev:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing=("${PKGS[@]}")
else
  # One query for all (quick when all are there); only when some are not, one query each.
  installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null | grep -cx installed || true)
  if [ "$installed" != "${#PKGS[@]}" ]; then
    for p in "${PKGS[@]}"; do
      st=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
      [ "$st" = installed ] || missing+=("$p")
    done
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Some x86-64 kernels cannot start 32-bit programs at all. There, user-mode emulation (qemu-i386
# through binfmt_misc) runs the same build and tests, only slower.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main(void){return 0;}\n' >"$probe_dir/probe.c"
if ! gcc -m32 -o "$probe_dir/probe" "$probe_dir/probe.c"; then
  echo "install-deps: the multilib compiler cannot build a 32-bit program" >&2
  exit 1
fi
if ! "$probe_dir/probe" 2>/dev/null; then
  binfmt=/proc/sys/fs/binfmt_misc
  if ! dpkg-query -W -f='${db:Status-Status}' qemu-user-static 2>/dev/null | grep -qx installed; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends qemu-user-static
  fi
  if [ ! -e "$binfmt/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" || true
  fi
  if [ ! -e "$binfmt/cv-qemu-i386" ] && [ -e "$binfmt/register" ]; then
    # ELF32, little-endian, executable or shared object, machine 3 (i386); F: the emulator is
    # opened now, so it also serves programs inside other mount namespaces.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":cv-qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386-static:F" | $SUDO tee "$binfmt/register" >/dev/null || true
  fi
  if "$probe_dir/probe" 2>/dev/null; then
    echo "install-deps: this kernel cannot start 32-bit programs; they run under emulation (qemu-i386) here"
  else
    echo "install-deps: 32-bit programs cannot run on this machine, natively or under qemu-i386 (binfmt_misc" \
      "could not be set up: a container may need --privileged)" >&2
    exit 1
  fi
fi
