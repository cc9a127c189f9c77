#!/usr/bin/env bash
# Builds everything in ./build-san (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, every
# report fatal), runs the benchmark program once, briefly, and every test there (CV_JOBS at a time,
# each within CV_TEST_TIMEOUT seconds, default 3600 in this build, read as the tests run). With
# --build-only it builds and stops.
# scripts/fuzz.sh sources this file for the same build and run-time settings.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Whether 32-bit programs run under user-mode emulation here (qemu-i386 through binfmt_misc):
# qemu's translating CPU names itself in the processor brand string.
san_under_emulation() {
  local dir rc=1
  dir=$(mktemp -d)
  cat >"$dir/probe.c" <<'EOF'
#include <cpuid.h>
#include <string.h>
int main(void) {
    unsigned r[12] = {0};
    char brand[49] = {0};
    if (__get_cpuid_max(0x80000000, 0) < 0x80000004) return 1;
    for (unsigned i = 0; i < 3; i++)
        __cpuid(0x80000002 + i, r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]);
    memcpy(brand, r, 48);
    return strstr(brand, "QEMU TCG") ? 0 : 1;
}
EOF
  if gcc -m32 -o "$dir/probe" "$dir/probe.c" && "$dir/probe"; then rc=0; fi
  rm -rf "$dir"
  return $rc
}

# Run-time settings for every sanitized program, those run by the build included (the stand-in
# writer, test discovery).
#  - allocator_may_return_null: a few tests ask for huge allocations on purpose and expect null.
#  - LeakSanitizer is off on every machine, so the suite checks the same things wherever it runs:
#    it cannot run under qemu-user (it hangs when the program ends), and natively it reports the
#    process-lifetime objects of the guest environment and test fixtures that free nothing.
#    ASAN_OPTIONS=detect_leaks=1 (given options come last and win) turns it on for a leak pass.
#  - quarantine_size_mb: freed blocks are held back (to catch use after free) up to this many MiB
#    instead of the default 256. A windowed test frees a whole frame's pixels, and the software
#    rasteriser its scene blocks, every frame: a full default quarantine took about half of the
#    memory of such a test's 32-bit process.
#  - qemu-user otherwise hands out addresses above 3 GiB, where 32-bit ASan has no shadow memory;
#    and a large block that ends exactly at 3 GiB stops ASan with a failed internal check when it is
#    unmapped (reproduced with a ten-line program that callocs and frees large blocks), so the
#    address space ends 16 MiB lower.
san_environment() {
  local asan="allocator_may_return_null=1:detect_leaks=0:quarantine_size_mb=64"
  if san_under_emulation; then
    export QEMU_RESERVED_VA=0xbf000000
  fi
  export ASAN_OPTIONS="$asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export CV_NET_LOOPBACK=1
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
}

san_build() {
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON -DCV_BUILD_BENCH=ON >/dev/null
  cmake --build build-san -j "${CV_JOBS:-8}"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  san_environment
  san_build
  if [[ "${1:-}" == "--build-only" ]]; then exit 0; fi
  cd build-san
  # Every benchmark once, a few iterations each, in an order of its own each time (two repetitions,
  # randomly interleaved): the benchmarks share one process, and a fault between two of them shows
  # only in some orders. Its report is kept in cv_bench.log and shown when it fails. Not under
  # emulation, where the sanitizers' thread bookkeeping misbehaves.
  if san_under_emulation; then
    echo "sanitize.sh: the benchmark program is not run under emulation"
  elif ! ./cv_bench --benchmark_min_time=0.01 --benchmark_repetitions=2 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      >cv_bench.log 2>&1; then
    cat cv_bench.log
    echo "sanitize.sh: the benchmark program failed (report above, kept in build-san/cv_bench.log)" >&2
    exit 1
  fi
  # Sanitized code under emulation runs the long randomised tests many times slower than the plain
  # build: the sanitized build's default time limit is longer instead of fewer cases.
  ctest --output-on-failure -j "${CV_JOBS:-8}"
fi
