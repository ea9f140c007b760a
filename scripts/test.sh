#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (with the fuzz targets, whose seed corpora are replayed, and the
# benchmarks), runs every test, then each benchmark once, for one short
# repetition, so that none can rot unseen. ZR_JOBS: parallel jobs (all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZR_TEST_BUILD:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZR_SANITIZE=ON -DZR_FUZZ=ON -DZR_TESTS=ON -DZR_BENCH=ON >/dev/null
jobs=${ZR_JOBS:-$(nproc)}
cmake --build "$build" --parallel "$jobs"
# The sanitizer runtime of this clang takes some blocks of a loaded
# library's thread-local storage for the header that glibc before 2.25 put
# before them, and the leak check at exit then reads a wild address and dies
# ("Tracer caught signal 11"), now and then, after a test has passed. The
# plug-ins the tests load have thread-local storage, so that guess is turned
# off; options given by the caller still come last and win.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The user's private temporary folder (and with it the lock that lets one plot
# of a user run at a time) is the run's own, so a plot elsewhere on the machine
# does not hold up the tests. The folder itself is shared as /tmp is (every
# user may write, only the owner may remove): the private cupsd of the plot
# tests runs its filters as another user there and refuses any other mode.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
chmod 1777 "$TMPDIR"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
# The benchmarks once each, on A4 sheets in place of A0 (ZR_BENCH_QUICK).
export ZR_BENCH_QUICK=1
while read -r bench; do
  echo "benchmark: $bench"
  "$bench" --benchmark_min_time=0 --benchmark_repetitions=1 >/dev/null
done < benchmarks.txt

# The dialog tests once more whole in one process, as a host runs: the plug-in
# is loaded again after its dialog ran (CTest starts one process per test).
# Also built with GCC, as the README's install builds, with the tests of the
# plug-in's start-up and of the device, which load and unload plug-ins too
# (GCC's toolchain links only the libraries a program calls).
"$build/bin/ui_test" --gtest_brief=1
gcc_build=${ZR_GCC_TEST_BUILD:-$build-gcc}
cmake -S "$root" -B "$gcc_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DZR_TESTS=ON -DZR_BENCH=OFF >/dev/null
cmake --build "$gcc_build" --parallel "$jobs" --target ui_test definition_test device_test
for program in ui_test definition_test device_test; do
  ZR_BINARY_DIR="$gcc_build" "$gcc_build/bin/$program" --gtest_brief=1
done
