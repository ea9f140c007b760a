#!/bin/sh
# zplot info lists the names of the media sizes under their count, and zplot
# config takes each of them as media_size; a name that is not among them is
# refused with a pointer to that list. A refused value is named as it was
# given: a file's line, --set or an argument of zplot config. Arguments:
# zplot, a scratch folder.
set -u
zplot=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$zplot" info e > info.txt || fail "zplot info"
count=$(sed -n 's/^  media sizes: \([0-9]*\)$/\1/p' info.txt)
[ -n "$count" ] && [ "$count" -gt 0 ] || { cat info.txt; fail "no count of media sizes"; }
sed -n '/^  media sizes: /,/^  [^ ]/s/^    //p' info.txt > names.txt
[ "$(wc -l < names.txt)" -eq "$count" ] || { cat names.txt; fail "$count media sizes, $(wc -l < names.txt) names"; }
while IFS= read -r name; do
  "$zplot" config e size.cfg "media_size=$name" > size.txt 2>&1 || { cat size.txt; fail "$name was refused"; }
  grep -qxF "media_size = $name" size.txt || { cat size.txt; fail "$name was not taken"; }
done < names.txt

"$zplot" config e size.cfg "media_size=A4" > refused.txt 2>&1 && fail "an unknown media size was taken"
grep -qxF "zplot: media_size=A4: the driver offers no size \"A4\" (zplot info PLUGIN lists the $count sizes it offers)" \
  refused.txt || { cat refused.txt; fail "the refusal does not point to the list"; }

# A value refused in a configuration file is named by its file and line, with
# the values the driver takes, whichever command reads the file; one given by
# --set is named so.
printf '# mine\nmodel = LX2410\n\nresolution = 7\n' > bad.cfg
printf 'media_size = A4\n' > a4.cfg
taken="the driver offers resolution 0 (300 dpi), 1 (600 dpi) with res_color_mem 0 (Color, 256 colors)"
check() {  # check WHAT TEXT COMMAND...: the command fails and says TEXT
  what=$1 text=$2
  shift 2
  "$zplot" "$@" > out.txt 2>&1 && fail "$what: the setting was taken"
  grep -qxF "$text" out.txt || { cat out.txt; fail "$what: \"$text\" not said"; }
}
check "info" "zplot: bad.cfg: line 4: resolution = 7: $taken" info e --config bad.cfg
check "config" "zplot: bad.cfg: line 4: resolution = 7: $taken" config e bad.cfg copies=2
check "configure" "zplot: bad.cfg: line 4: resolution = 7: $taken" configure e bad.cfg --show
check "render" "zplot: bad.cfg: line 4: resolution = 7: $taken" render e --config bad.cfg --test-sheet -o out.png
check "plot" "zplot: bad.cfg: line 4: resolution = 7: $taken" plot e --config bad.cfg --test-sheet --to out.prn
check "--set" "zplot: --set resolution=7: $taken" render e --set resolution=7 --test-sheet -o out.png
check "a media size in a file" \
  "zplot: a4.cfg: line 1: media_size = A4: the driver offers no size \"A4\" (zplot info PLUGIN lists the $count sizes it offers)" \
  render e --config a4.cfg --test-sheet -o out.png
[ -e out.png ] || [ -e out.prn ] && fail "a refused configuration left an output"
echo "media sizes test passed ($count sizes)"
