#!/bin/sh
# The README's commands as a new user types them: every indented line that
# runs build/bin/zplot (or zplot, of the install) is run word for word in a
# scratch folder whose build/bin is the build's; a plot to a printer or a
# queue is the one to a file of the same example, which must print: its job
# reads back whole and its preview shows the sheet. The dialog's window and
# the main job's script are left out (no display here; the main job is the
# demo's).
# Arguments: the README, the build's bin folder, zjob, a PNG image, a scratch folder.
set -u
readme=$1 bin=$2 zjob=$3 image=$4 dir=$5
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$dir" && mkdir -p "$dir/build" && cd "$dir" || exit 1
ln -s "$bin" build/bin
cp "$image" drawing.png && cp "$image" photo.png

# The indented command lines, in the README's order; the install's short
# forms lose the words that describe them.
sed -n 's/^    \(\(printf .*| \)\{0,1\}build\/bin\/zplot .*\)$/\1/p; s/^    \(zplot [^ ].*\)$/\1/p' "$readme" |
  sed 's/^\(zplot .*[^ ]\)  \+[a-z].*$/\1/; s/^zplot /build\/bin\/zplot /' > commands.txt
[ -s commands.txt ] || fail "no commands found in $readme"
grep -q -- "--to job.prn" commands.txt || fail "the README plots to no file"

n=0
while IFS= read -r command; do
  case $command in
    *"--to socket://"* | *"--to cups://"*) continue ;;            # the printer and queue: not here
    *"zplot configure "*" my.cfg") continue ;;                      # the window
  esac
  n=$((n + 1))
  echo "\$ $command"
  sh -c "$command" > "out$n.txt" 2>&1 < /dev/null || { cat "out$n.txt"; fail "exit $? from: $command"; }
  cat "out$n.txt"
done < commands.txt

# The plot to a file printed: the job reads back whole, and its preview is
# the sheet's shape at 100 dpi (ISO A1 less 3 mm a side: 588 x 835 mm, 2315 x
# 3287 pixels, give or take the rounding of the printable area to dots).
[ -s job.prn ] || fail "no job"
"$zjob" job.prn > job.txt || fail "the job does not read back"
grep -q "pjl PAPER: ISO_A1" job.txt || fail "not the README's paper"
grep -q "job name: \"LX2410\"" job.txt || fail "not the README's model"
python3 - <<'PY' || fail "the preview is not the sheet at 100 dpi"
import struct
b = open("job.png", "rb").read()
w, h = struct.unpack(">II", b[16:24])
ppm = struct.unpack(">II", b[b.index(b"pHYs") + 4:][:8])
print("preview", w, "x", h, "pixels,", ppm[0], "pixels a metre")
assert abs(w - 2315) <= 1 and abs(h - 3287) <= 1 and ppm == (3937, 3937)
PY
echo "readme test passed"
