#!/usr/bin/env bash
# Builds the driver (optimised; the build writes the sample media databases
# into its printer-driver directory) and runs the main job through the host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZR_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZR_TESTS=OFF -DZR_BENCH=ON >/dev/null
cmake --build "$build"
"$build/bin/zplot" list
for edition in e g i s f k c; do
  "$build/bin/zplot" info "$edition"
done
# The built-in test sheet, drawn through the device on the default media and
# written as a preview of how it will print.
"$build/bin/zplot" render e --test-sheet --preview-dpi 100 -o "$build/test_sheet.png"
