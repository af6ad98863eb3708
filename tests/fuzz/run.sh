#!/usr/bin/env bash
# usage: run.sh BUILD-DIR SECONDS
# Configures BUILD-DIR as a clang build with the fuzz targets (address and undefined
# behaviour sanitizers), builds them and runs each for SECONDS, starting from the seed
# corpora beside this script. New inputs go to a temporary directory, never into the
# repository. Prints total executions and executions per second of each target; exits
# non-zero when a target finds a fault, keeping the temporary directory with its log
# and the input that shows the fault.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD-DIR SECONDS" >&2; exit 2; }
dir=$1
secs=$2
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_FUZZ=ON -DKORVO_SANITIZE=address,undefined -DKORVO_TESTS=ON -DKORVO_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_state fuzz_process

work=$(mktemp -d "${TMPDIR:-/tmp}/korvo-fuzz.XXXXXX")
failed=0
for target in state process; do
  out=$work/$target
  mkdir -p "$out/corpus" "$out/crash"
  if ! "$dir/tests/fuzz/fuzz_$target" -max_total_time="$secs" -print_final_stats=1 \
      -artifact_prefix="$out/crash/" "$out/corpus" "$here/corpus/$target" >"$out/log" 2>&1; then
    tail -n 40 "$out/log" >&2
    echo "fuzz_$target: fault found; log and input in $out" >&2
    failed=1
    continue
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/log")
  echo "fuzz_$target: $execs executions in $secs s, $rate exec/s"
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
