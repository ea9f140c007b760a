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

# An install whose plug-ins' paths are longer than the 259 characters a
# plug-in can read of its own path: zplot says so, with the length.
long="$prefix-long/$(printf 'q%.0s' $(seq 1 200))/$(printf 'q%.0s' $(seq 1 60))"
"$cmake" --install "$build" --prefix "$long" >/dev/null
plugin="$long/$driver_dir/tvpde10_10.zdi"
"$long/bin/zplot" info e > out.txt 2>&1 && { cat out.txt; fail "a plug-in too deep to start was reported"; }
grep -qF "zplot: $plugin: the plug-in's start-up failed: its path is ${#plugin} characters long, longer than the 259 the plug-in can read of its own path (a buffer of 260): install it in a folder with a shorter path" out.txt ||
  { cat out.txt; fail "the path's length is not said"; }
rm -rf "$prefix-long" out.txt
echo "install test passed"
