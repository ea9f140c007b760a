#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (with the fuzz targets, whose seed corpora are replayed) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZR_TEST_BUILD:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZR_SANITIZE=ON -DZR_FUZZ=ON -DZR_TESTS=ON -DZR_BENCH=OFF >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The user's private temporary folder (and with it the lock that lets one plot
# of a user run at a time) is the run's own, so a plot elsewhere on the machine
# does not hold up the tests.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
