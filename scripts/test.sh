#!/usr/bin/env bash
# Builds and runs the whole test suite:
#   1. warnings as errors, every test (real-host tests included);
#   2. AddressSanitizer + UndefinedBehaviorSanitizer, every test but the real-host ones;
#   3. ThreadSanitizer, the cross-thread stress tests;
#   4. libFuzzer targets (clang, ASan) for a bounded time each, side by side.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" test
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

step() { echo; echo "=== $*"; }

step "compiler: $(g++ --version | head -n 1)"
step "build: warnings as errors"
cmake -S "$here" -B "$here/build/ci" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIN_WERROR=ON
cmake --build "$here/build/ci" -j "$jobs"
ctest --test-dir "$here/build/ci" -j "$jobs" --timeout 900

step "build: AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$here" -B "$here/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESSIN_WERROR=ON \
  -DVESSIN_SANITIZE=address -DVESSIN_BUILD_BENCH=OFF
cmake --build "$here/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build/asan" -j "$jobs" -LE host --timeout 900

step "build: ThreadSanitizer"
cmake -S "$here" -B "$here/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIN_WERROR=ON \
  -DVESSIN_SANITIZE=thread -DVESSIN_BUILD_BENCH=OFF -DVESSIN_BUILD_PLUGINS=OFF
cmake --build "$here/build/tsan" -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$here/build/tsan" -j "$jobs" -L tsan --timeout 900 --no-tests=ignore

step "build: fuzz targets (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESSIN_FUZZ=ON -DVESSIN_SANITIZE=address -DVESSIN_BUILD_BENCH=OFF -DVESSIN_BUILD_PLUGINS=ON
cmake --build "$here/build/fuzz" -j "$jobs"
ctest --test-dir "$here/build/fuzz" -L fuzz -j "$jobs" --timeout 900 --no-tests=ignore

step "all tests passed"
