#!/usr/bin/env bash
# Runs test programs whole, every test of a program in one process: in file order and shuffled
# with each seed, so that a test which leaves state behind for the next one shows. (ctest runs each
# test in a process of its own and cannot see that.) Prints one line per program and order, and a
# run that failed leaves its output in a folder of this invocation under build/whole_runs/ (two
# invocations at once keep their logs apart).
#   scripts/whole_runs.sh [-s "SEEDS"] [PROGRAM...]   default: every build/test_* program,
#                                                     seeds "11 29 1 2 3" besides file order
# CV_JOBS runs at once (default 3); each run may take CV_WHOLE_TIMEOUT seconds (default 3600).
# Builds nothing: build the programs first (scripts/build.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
seeds="11 29 1 2 3"
if [[ ${1:-} == -s ]]; then
  seeds=$2
  shift 2
fi
programs=("$@")
if [[ ${#programs[@]} -eq 0 ]]; then
  for p in "$build"/test_*; do
    [[ -x $p && -f $p ]] && programs+=("$(basename "$p")")
  done
fi
out=$build/whole_runs/$(date -u +%Y%m%d-%H%M%S)-$$
mkdir -p "$out"
results=$out/results
export CV_NET_LOOPBACK=1
# The program refuses a CV_ name that is none of its settings: the script's own stay out of the
# tests' environment.
limit=${CV_WHOLE_TIMEOUT:-3600}
unset CV_WHOLE_TIMEOUT

# One run: PROGRAM ORDER ("file" or a seed). Prints "PROGRAM ORDER pass|fail (seconds)".
run_one() {
  local program=$1 order=$2 args=() log start rc
  [[ $order != file ]] && args=(--gtest_shuffle "--gtest_random_seed=$order")
  log=$out/$program.$order.log
  start=$(date +%s)
  (cd "$build" && timeout "$limit" "./$program" "${args[@]}") >"$log" 2>&1
  rc=$?
  if [[ $rc -eq 0 ]]; then
    rm -f "$log"
    echo "$program $order pass ($(($(date +%s) - start)) s)" | tee -a "$results"
  else
    echo "$program $order fail, status $rc ($(($(date +%s) - start)) s): $log" | tee -a "$results"
  fi
}

jobs=()
for program in "${programs[@]}"; do
  for order in file $seeds; do
    jobs+=("$program $order")
  done
done
running=0
for job in "${jobs[@]}"; do
  # shellcheck disable=SC2086
  run_one $job &
  running=$((running + 1))
  if [[ $running -ge ${CV_JOBS:-3} ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
# A run that left no line (the script stopped meanwhile) counts as failed.
passed=$(grep -c " pass (" "$results" 2>/dev/null)
failed=$((${#jobs[@]} - ${passed:-0}))
echo "whole runs: ${#jobs[@]}, failed: $failed"
[[ $failed -eq 0 ]] && rm -rf "$out"
[[ $failed -eq 0 ]]
