#!/bin/sh
# zplot info lists the names of the media sizes under their count, and zplot
# config takes each of them as media_size; a name that is not among them is
# refused with a pointer to that list. Arguments: zplot, a scratch folder.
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
grep -qxF 'zplot: media_size: the driver offers no size "A4" (zplot info PLUGIN lists the sizes it offers)' \
  refused.txt || { cat refused.txt; fail "the refusal does not point to the list"; }
echo "media sizes test passed ($count sizes)"
