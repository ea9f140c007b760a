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
# A temporary folder of the test's own: its plots wait for no other.
export TMPDIR="$dir/tmp"
mkdir -p "$TMPDIR"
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
# the sheet's shape at 100 dpi (ISO A3 less 3 mm a side: 291 x 414 mm, 1145.7
# x 1629.9 pixels, give or take the rounding of the printable area to dots).
[ -s job.prn ] || fail "no job"
"$zjob" job.prn > job.txt || fail "the job does not read back"
grep -q "pjl PAPER: ISO_A3" job.txt || fail "not the README's paper"
grep -q "job name: \"LX2410\"" job.txt || fail "not the README's model"
python3 - <<'PY' || fail "the preview is not the sheet at 100 dpi"
import struct
b = open("job.png", "rb").read()
w, h = struct.unpack(">II", b[16:24])
ppm = struct.unpack(">II", b[b.index(b"pHYs") + 4:][:8])
print("preview", w, "x", h, "pixels,", ppm[0], "pixels a metre")
assert w in (1145, 1146) and h in (1629, 1630) and ppm == (3937, 3937)
PY
# What the README promises a user who has not chosen a media type: the
# driver's box, then the command that chooses it.
build/bin/zplot config e new.cfg model=LX2310 "media_size=ISO_A4_(210.00_x_297.00_MM)" > /dev/null
build/bin/zplot plot e --config new.cfg --to new.prn --test-sheet > new.out 2> new.err && fail "a sheet without a media type printed"
grep -q "Media Type is not specified" new.err || { cat new.err; fail "no box"; }
grep -qxF "zplot: choose the media type and print quality for this configuration: zplot configure e new.cfg (--show lists them, --script plays the dialog)" new.err ||
  { cat new.err; fail "no command that fixes it"; }
[ ! -e new.prn ] || fail "a job of a sheet that cannot print"

# A white sheet prints and its preview is white paper of the printable
# width: ISO A4 less 3 mm a side, 204 x 291 mm, 803.1 x 1145.7 pixels at
# 100 dpi.
printf 'select 1007 0\nok\n' | build/bin/zplot configure e new.cfg --script - > /dev/null || fail "configure"
python3 - <<'PY'
import struct, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
raw = b"".join(b"\0" + b"\xff" * 16 for _ in range(9))
open("white.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 9, 8, 0, 0, 0, 0)) +
                              chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
# It waits for another plot of the user's, which holds the lock until the
# plot has waited 2 s: the wait is said apart from the plot's own time.
mkdir -p -m 700 "$TMPDIR/zr-$(id -u)"
python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
open("held", "w").close()
while not os.path.exists("release"): time.sleep(0.05)' "$TMPDIR/zr-$(id -u)" &
holder=$!
for i in $(seq 1 600); do [ -e held ] && break; sleep 0.1; done
build/bin/zplot plot e --config new.cfg --to white.prn --preview white_preview.png white.png > white.out 2>&1 &
plot=$!
for i in $(seq 1 3000); do grep -q "waiting for it" white.out && break; sleep 0.1; done
sleep 2
touch release
wait $holder
wait $plot || { cat white.out; fail "a white sheet"; }
cat white.out
grep -Eq "^zplot: waited ([2-9]|[1-9][0-9]+)\.[0-9]+ s for the other plot$" white.out || fail "the wait for the other plot is not said"
python3 - <<'PY' || fail "the white sheet's preview is not white paper of the printable width"
import struct, zlib
b = open("white_preview.png", "rb").read()
w, h, depth, kind = struct.unpack(">IIBB", b[16:26])
data, at = b"", 8
while at < len(b):
    n, t = struct.unpack(">I4s", b[at:at + 8])
    if t == b"IDAT": data += b[at + 8:at + 8 + n]
    at += 12 + n
rows = zlib.decompress(data)
channels = {0: 1, 2: 3}[kind]
print("white preview", w, "x", h, "pixels")
assert w in (803, 804) and h in (1145, 1146) and depth == 8
bpp, stride = channels, w * channels
prev = bytearray(stride)
for y in range(h):
    f, line = rows[y * (stride + 1)], bytearray(rows[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        c = prev[i - bpp] if i >= bpp else 0
        p = a + prev[i] - c
        pa, pb, pc = abs(p - a), abs(p - prev[i]), abs(p - c)
        line[i] = (line[i] + [0, a, prev[i], (a + prev[i]) // 2,
                              a if pa <= pb and pa <= pc else prev[i] if pb <= pc else c][f]) & 255
    assert set(line) == {255}, y
    prev = line
PY
echo "readme test passed"
