#!/bin/sh
# zplot configure --script: a script checks a check box's state and a
# trackbar's position as well as texts, and an expectation that fails stops
# the script and leaves the configuration file as it was. zplot runs
# installed into a fresh folder that an ordinary user can reach, which holds
# the test's files too, and is removed at the end.
# Arguments: cmake, the build folder.
set -eu
cmake=$1 build=$2
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/install_for_user.sh"
trap remove_for_user EXIT
install_for_user "$cmake" "$build" || exit 1
dir=$for_user/work
mkdir "$dir"
cfg=$dir/plotter.cfg
"$zplot" config e "$cfg" copies=1 >/dev/null || fail "zplot config failed"

# The pale-colour check box (1005) and the brightness trackbar (145).
cat >"$dir/good.txt" <<'SCRIPT'
expect 1005 unchecked
expect 145 2
click 1005
expect 1005 checked
slide 145 4
expect 145 4
expect 1005 &Adj. Pale Color Recognizable
ok
SCRIPT
"$zplot" configure e "$cfg" --script "$dir/good.txt" >"$dir/good.out" 2>&1 || { cat "$dir/good.out"; fail "good script"; }
grep -qx "custom.StrongCAD = 1" "$cfg" || fail "the check box was not saved"
grep -qx "custom.BrightCAD = 4" "$cfg" || fail "the trackbar was not saved"

cp "$cfg" "$dir/before.cfg"
check_refused() {
  # $1: the script's lines, $2: what the error says
  printf '%s\nok\n' "$1" >"$dir/bad.txt"
  if "$zplot" configure e "$cfg" --script "$dir/bad.txt" >"$dir/bad.out" 2>&1; then
    cat "$dir/bad.out"; fail "\"$1\" passed"
  fi
  grep -qF "$2" "$dir/bad.out" || { cat "$dir/bad.out"; fail "\"$1\" did not say \"$2\""; }
  cmp -s "$cfg" "$dir/before.cfg" || fail "\"$1\" changed the file"
}
check_refused "expect 1005 unchecked" "expect 1005: is checked, not unchecked"
check_refused "expect 145 3" "expect 145: is at 4, not 3"
check_refused "click 1005
expect 1005 checked" "expect 1005: is unchecked, not checked"
check_refused "expect 1005 Pale" "expect 1005: shows \"&Adj. Pale Color Recognizable\", not \"Pale\""

# A configuration zplot configure cannot read is refused with its reason and
# kept, never taken for a missing one and overwritten with the defaults: a
# file the user may not read (run as an ordinary user: root reads any file)
# and a FIFO (refused at once, not waited on), played from a script and
# shown. A dialog the driver ends before it opens (no media database in the
# printer-driver folder) is not a cancel: said, non-zero, the file kept.
# (as_user runs a command as an ordinary user: root reads any file.)
mine=$dir/mine
mkdir "$mine" && chmod 777 "$mine"
as_user "$zplot" config e "$mine/u.cfg" model=LX2410 "media_size=ISO_A3_(297.00_x_420.00_MM)" copies=7 >/dev/null ||
  fail "zplot config as an ordinary user"
cp "$mine/u.cfg" "$dir/u.before"
chmod 000 "$mine/u.cfg"
mkfifo "$mine/fifo.cfg"
refused() {
  # $1: the case, $2: what zplot says; the command's status in $status
  [ "$status" -ne 124 ] || fail "$1: zplot waited (stopped after 20 s)"
  [ "$status" -ne 0 ] || { cat "$dir/refused.out"; fail "$1: exit status 0"; }
  grep -qF "$2" "$dir/refused.out" || { cat "$dir/refused.out"; fail "$1: did not say \"$2\""; }
  grep -q "^saved" "$dir/refused.out" && fail "$1: saved"
  return 0
}
for show in "--script -" --show; do
  status=0
  printf 'ok\n' | as_user timeout 20 "$zplot" configure e "$mine/u.cfg" $show >"$dir/refused.out" 2>&1 || status=$?
  refused "an unreadable configuration ($show)" "$mine/u.cfg: Permission denied"
  status=0
  printf 'ok\n' | timeout 20 "$zplot" configure e "$mine/fifo.cfg" $show >"$dir/refused.out" 2>&1 || status=$?
  refused "a FIFO as the configuration ($show)" "$mine/fifo.cfg: not a regular file"
done
chmod 644 "$mine/u.cfg"
cmp -s "$mine/u.cfg" "$dir/u.before" || fail "the unreadable configuration was changed"
[ -p "$mine/fifo.cfg" ] || fail "the FIFO was replaced"
for show in "--script -" --show; do
  status=0
  printf 'ok\n' | ZR_PRINTER_DRIVER_DIR=/nowhere timeout 20 "$zplot" configure e "$mine/u.cfg" $show \
    >"$dir/refused.out" 2>&1 || status=$?
  refused "no media database ($show)" "the Custom Properties dialog did not open (the driver's message said why); $mine/u.cfg is unchanged"
  grep -q "cancelled" "$dir/refused.out" && fail "no media database ($show): said to be cancelled"
done
cmp -s "$mine/u.cfg" "$dir/u.before" || fail "the dialog that did not open changed the configuration"

# A configuration the user may read but not write is not replaced, and
# configure says so before the dialog opens.
chmod 444 "$mine/u.cfg"
status=0
printf 'show\nok\n' | as_user timeout 20 "$zplot" configure e "$mine/u.cfg" --script - >"$dir/refused.out" 2>&1 ||
  status=$?
refused "a read-only configuration" "$mine/u.cfg: cannot be written (Permission denied)"
grep -q "Custom Properties\"" "$dir/refused.out" && fail "a read-only configuration: the dialog opened"
status=0
as_user timeout 20 "$zplot" config e "$mine/u.cfg" copies=2 >"$dir/refused.out" 2>&1 || status=$?
refused "a read-only configuration (zplot config)" "$mine/u.cfg: cannot be written (Permission denied)"
cmp -s "$mine/u.cfg" "$dir/u.before" || fail "the read-only configuration was replaced"
[ "$(ls -A "$mine")" = "$(printf 'fifo.cfg\nu.cfg')" ] || fail "files left beside the configuration: $(ls -A "$mine")"

echo "configure script test passed"
