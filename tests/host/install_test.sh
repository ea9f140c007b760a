#!/bin/sh
# Installs the build into a fresh prefix (with a blank in its name), then runs
# the installed programs from another folder with nothing pointing at the
# build: zplot must find its editions, the platform libraries and the sample
# media databases of the install by itself.
# Arguments: cmake, the build folder, the prefix, the driver folder's path
# inside the prefix (lib/rasterplot).
set -eu
cmake=$1 build=$2 prefix=$3 driver_dir=$4
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
cd /
unset ZR_PRINTER_DRIVER_DIR LD_LIBRARY_PATH ZR_BINARY_DIR || true

info=$("$prefix/bin/zplot" info e) || fail "zplot info e failed"
echo "$info"
echo "$info" | grep -q "^  version: *1\.23 - VRIX DB Version [0-9]" ||
  fail "no media database line: the install's printer-driver folder was not used"
echo "$info" | grep -qxF "  driver path:   $prefix/$driver_dir/tvpde10_10.zdi" || fail "the plug-in is not the installed one"

list=$("$prefix/bin/zplot" list) || fail "zplot list failed"
echo "$list"
for x in e g i s f k c; do
  echo "$list" | grep -q "^  $x  .*tvpd${x}10_10\.zdi\$" || fail "edition $x is not listed whole"
done
ldd "$prefix/bin/zplot" | grep "libwin32.so => " | grep -qF "$prefix/" || fail "zplot does not use the installed platform"
"$prefix/bin/zjob" 2>&1 | grep -q "^usage: zjob" || fail "zjob does not run"
rm -rf "$prefix"
echo "install test passed"
