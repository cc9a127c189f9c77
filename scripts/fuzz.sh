#!/usr/bin/env bash
# Runs one fuzz harness under the sanitizers: builds ./build-san (without running the suite), then
# build-san/fuzz_NAME with N mutated inputs (default 100000) from SEED (default 1). A finding
# prints how to reproduce it and saves the input in build-san/.
#   scripts/fuzz.sh NAME [N] [SEED]      e.g. scripts/fuzz.sh loader 1000000
set -euo pipefail
if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: scripts/fuzz.sh NAME [N] [SEED]  (harnesses: tests/fuzz/NAME_fuzz.cpp)" >&2
  exit 2
fi
# shellcheck source=sanitize.sh
source "$(dirname "$0")/sanitize.sh"
name=$1 runs=${2:-100000} seed=${3:-1}
if [[ ! -f tests/fuzz/${name}_fuzz.cpp ]]; then
  echo "fuzz.sh: no harness tests/fuzz/${name}_fuzz.cpp" >&2
  exit 2
fi
san_environment
san_build
cd build-san
exec "./fuzz_${name}" "$runs" "$seed"
