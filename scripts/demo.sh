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
cmake --build "$build" --parallel "${ZR_JOBS:-$(nproc)}"
"$build/bin/zplot" list
for edition in e g i s f k c; do
  "$build/bin/zplot" info "$edition"
done
# The built-in test sheet printed on an LX2310, A4 at 600 dpi: the print job,
# and what the printer will print, decoded from the job.
"$build/bin/zplot" config e "$build/demo.cfg" model=LX2310 "media_size=ISO_A4_(210.00_x_297.00_MM)" \
  resolution=1 custom.VrixID=257 > /dev/null
"$build/bin/zplot" plot e --config "$build/demo.cfg" --test-sheet --to "$build/test_sheet.prn" \
  --preview "$build/test_sheet.png"
"$build/bin/zjob" "$build/test_sheet.prn" > "$build/test_sheet.txt"
head -n 40 "$build/test_sheet.txt"
