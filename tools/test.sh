#!/usr/bin/env bash
# Runs every test: a plain build and an address/undefined-sanitizer build, each through CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/deps.sh"
korvo_install_deps
korvo_ensure_test_locale

jobs=$(nproc)
run() { # build-dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKORVO_SANITIZE=address,undefined -DKORVO_BENCH=OFF
