#!/usr/bin/env bash
# Runs every test through CTest: a plain build, an address/undefined-sanitizer build, the
# threaded plug-in tests under ThreadSanitizer, and a bounded run of each fuzz target.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/deps.sh"
korvo_install_test_deps
korvo_ensure_test_locale

jobs=$(nproc)
configure() { # build-dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
}

configure "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_TESTS=ON -DKORVO_BENCH=ON
cmake --build "$top/build" -j "$jobs"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

# LeakSanitizer's stop-the-world tracer now and then crashes as a test exits, after the test
# has passed and before any leak is looked for ("Tracer caught signal 11", a known flake of
# the sanitizer). When such crashes are all that failed, the failed tests run once more;
# any other failure stands.
ctest_asan() {
  local log listed plain crashes
  log=$(mktemp)
  if ctest "$@" 2>&1 | tee "$log"; then rm -f "$log"; return 0; fi
  listed=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - ' || true)
  plain=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - .* \(Failed\)$' || true)
  crashes=$(grep -c 'LeakSanitizer has encountered a fatal error' "$log" || true)
  if [ "$listed" -eq 0 ] || [ "$plain" -ne "$listed" ] || [ "$crashes" -lt "$listed" ] ||
    grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|\[  FAILED  \]' "$log"; then
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "test.sh: LeakSanitizer's tracer crashed as $listed passing test(s) exited; running them once more" >&2
  ctest "$@" --rerun-failed
}

configure "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKORVO_SANITIZE=address,undefined -DKORVO_TESTS=ON -DKORVO_BENCH=OFF
cmake --build "$top/build-asan" -j "$jobs"
# Settling the circuit at 13 sample rates up to 768 kHz takes minutes unoptimised under the
# sanitizers; the plain build runs that check.
ctest_asan --test-dir "$top/build-asan" --output-on-failure -j "$jobs" \
  -E '^conformance\.ConformanceTest\.ProcessVaryingSampleRates$'

# The plug-in's threads (audio, main, worker) under ThreadSanitizer. Optimised, since
# settling a circuit unoptimised under the sanitizer takes minutes.
configure "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_SANITIZE=thread -DKORVO_TESTS=ON -DKORVO_BENCH=OFF
cmake --build "$top/build-tsan" -j "$jobs" --target shell_tests
ctest --test-dir "$top/build-tsan" --output-on-failure \
  -R '^(PlayTest\.|ConcurrencyTest\.|ShellTest\.(MainThreadCallback|LifecycleCycles|LoadChangingTheMode))' \
  -E 'EveryOversampling'

# State loading and processing under libFuzzer (clang, address and undefined sanitizers),
# a minute each from the seed corpora in the repository.
bash "$top/tests/fuzz/run.sh" "$top/build-fuzz" 60
