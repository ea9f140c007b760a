#!/bin/sh
# zplot configure --script: a script checks a check box's state and a
# trackbar's position as well as texts, and an expectation that fails stops
# the script and leaves the configuration file as it was.
# Arguments: zplot, a scratch folder.
set -eu
zplot=$1 dir=$2
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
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
rm -rf "$dir"
echo "configure script test passed"
