#!/bin/sh
# zplot plot says what became of a job and exits 0 only when every byte of
# every copy was delivered: destinations that lose the tail (a full device, a
# full file system, a printer that resets the connection), a cancel between
# copies (the cancels of every other moment are cancel_test.sh's), a preview
# that cannot be written, outputs that are inputs or each other, FIFOs and devices in the
# place of files, files the user may not write, a file-size limit, a zplot
# killed while it writes, and the checks made before drawing. Listeners are
# on the loopback address only. zplot runs installed into a fresh folder that
# an ordinary user can reach, which holds the test's files too, and is
# removed at the end. Arguments: cmake, the build folder.
set -u
cmake=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/install_for_user.sh"
trap remove_for_user EXIT
install_for_user "$cmake" "$build" || exit 1
dir=$for_user/work
mkdir "$dir" && cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect NAME STATUS TEXT: the last command's exit status and what it said.
expect() {
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2"
  grep -q -- "$3" out.txt || { fail "$1: \"$3\" not said"; sed 's/^/    /' out.txt; }
}

# The driver's temporary folder of this test alone (an ordinary user's
# private folder is made in it too). Commands that must not write any file
# run through as_user, as an ordinary user: root may write any file.
mkdir tmp && chmod 1777 tmp && export TMPDIR="$dir/tmp"
# A4 at 600 dpi on LX2310 plain paper in monochrome: a job of a few megabytes.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 res_color_mem=3 > /dev/null || { echo "FAIL: zplot config"; exit 1; }
plot() { "$zplot" plot e --config a4.cfg --test-sheet "$@" > out.txt 2>&1; status=$?; }

plot --to whole.prn
expect "a whole job" 0 "plotted in .*: a job of [0-9]* bytes to whole.prn"
size=$(wc -c < whole.prn)
# The sheet is the printable area that images are placed in: A4 less 3 mm a
# side, 3 to 207 mm across and 3 to 294 mm down, at 600 dpi 70.87 to 4889.76
# and 70.87 to 6944.88 dots, rounded to 71 to 4890 and 71 to 6945; the driver
# takes 4890 - 71 - 1 + 1 = 4819 dots across and 6945 - 71 - 1 + 2 = 6875
# down: 204.0 x 291.0 mm.
grep -q "^sheet: 4819 x 6875 dots at 600 dpi (204.0 x 291.0 mm), monochrome" out.txt ||
  { fail "the sheet is not said as its printable area"; grep "^sheet:" out.txt; }

# A device that takes nothing: nothing was sent, and the device is still there.
plot --to /dev/full
expect "/dev/full" 1 "No space left on device"
grep -q "nothing was sent to /dev/full" out.txt || fail "/dev/full: not said that nothing was sent"
[ -c /dev/full ] || fail "/dev/full was removed"
"$zplot" plot e --config a4.cfg --test-sheet --to - > /dev/full 2> out.txt; status=$?
expect "standard output on /dev/full" 1 "nothing was sent to standard output"
# A preview that a full device does not take: the job went, the preview's
# file is named.
plot --to whole.prn --preview /dev/full
expect "a preview on /dev/full" 4 \
  "the job was sent whole, but its preview was not written: /dev/full: cannot be written (No space left on device)"

# A full file system (a small tmpfs, where one can be mounted): the user's
# earlier file is left as it was and nothing of zplot's stays beside it.
# Also where the new file fits but a copy of it does not: a file with two
# hard links, which the new file is copied into, is left as it was too.
mkdir small
if mount -t tmpfs -o size=256k tmpfs small 2> /dev/null; then
  echo earlier > small/job.prn
  plot --to small/job.prn
  expect "a full file system" 1 "No space left on device"
  grep -q "nothing was written to small/job.prn; it is as it was" out.txt || fail "full file system: not said"
  [ "$(cat small/job.prn)" = earlier ] || fail "the earlier file was changed"
  [ "$(ls -A small)" = job.prn ] || fail "files left beside the job: $(ls -A small)"
  umount small
  mount -t tmpfs -o size=$((size * 3 / 2)) tmpfs small
  echo earlier > small/job.prn && ln small/job.prn small/other.prn
  plot --to small/job.prn
  expect "no room for a copy into a file with two links" 1 "No space left on device"
  grep -q "nothing was written to small/job.prn; it is as it was" out.txt || fail "no room for a copy: not said"
  [ "$(cat small/job.prn small/other.prn)" = "$(printf 'earlier\nearlier')" ] ||
    fail "no room for a copy: the earlier file was changed"
  [ "$(ls -A small | tr '\n' ' ')" = "job.prn other.prn " ] || fail "files left beside the job: $(ls -A small)"
  umount small
else
  echo "no tmpfs can be mounted here; the file-size limit below stands in"
fi

# A file-size limit, set as a user sets it (ulimit -f in the shell, no trap):
# zplot is not killed by it, and says what became of the job as for a full
# disk. A limit the driver's files in the temporary folder reach: nothing was
# sent, and the output file is as it was. (A job to a file is the packet file
# the driver wrote there first, so any limit the job reaches stops it there.)
# A limit only the preview reaches (render writes no temporary files): the
# earlier preview is kept. Nothing is left beside either.
echo earlier > kept.prn
(ulimit -f 2048; exec "$zplot" plot e --config a4.cfg --test-sheet --to kept.prn) > out.txt 2>&1
status=$?
expect "a full temporary folder" 1 "nothing was sent to kept.prn"
[ "$(cat kept.prn)" = earlier ] || fail "a failed job changed the earlier file"
echo earlier > kept.png
(ulimit -f 200; exec "$zplot" render e --config a4.cfg --test-sheet -o kept.png) > out.txt 2>&1
status=$?
expect "a file-size limit the preview reaches" 1 "kept.png: cannot be written (File too large)"
[ "$(cat kept.png)" = earlier ] || fail "a failed preview changed the earlier file"
[ "$(ls -A | grep -c '^\.kept')" -eq 0 ] || fail "files were left beside kept.prn and kept.png: $(ls -A | grep '^\.kept')"

# Files the user protected (mode 0444, in a folder the user may write) are not
# replaced: each is refused before the sheet is drawn, with the reason a
# shell's redirection gives, and stays as it was.
mkdir mine && chmod 777 mine
echo earlier > mine/ro.prn && echo earlier > mine/ro.png && chmod 444 mine/ro.prn mine/ro.png
for outputs in "plot --to mine/ro.prn" "plot --to mine/j.prn --preview mine/ro.png" "render -o mine/ro.png"; do
  set -- $outputs
  command=$1 && shift
  as_user "$zplot" "$command" e --config a4.cfg --test-sheet "$@" > out.txt 2>&1; status=$?
  target=$(echo "$outputs" | sed 's/.* //')
  expect "a read-only file ($outputs)" 1 "$target: cannot be written (Permission denied)"
  grep -q "^sheet:" out.txt && fail "a read-only file ($outputs): refused after drawing"
done
[ "$(cat mine/ro.prn mine/ro.png)" = "$(printf 'earlier\nearlier')" ] || fail "a read-only file was replaced"
[ "$(ls -A mine | tr '\n' ' ')" = "ro.png ro.prn " ] || fail "files were made beside the read-only files: $(ls -A mine)"

# A zplot killed while it writes its job (kill -9, as a lost session may end
# it) leaves nothing beside the job's file, which is as it was. A4 in colour:
# the job is written for a second or so.
"$zplot" config e colour.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 > /dev/null || fail "zplot config of colour.cfg"
mkdir killed && echo earlier > killed/job.prn
killed=$(cd killed && pwd -P)
ASAN_OPTIONS=detect_leaks=0 "$zplot" plot e --config colour.cfg --test-sheet --to killed/job.prn > out.txt 2>&1 &
zplot_pid=$!
writing=
for i in $(seq 1 3000); do
  for fd in /proc/$zplot_pid/fd/*; do
    case $(readlink "$fd" 2> /dev/null) in "$killed"/*) writing=1 ;; esac
  done
  [ -n "$writing" ] && break
  kill -0 $zplot_pid 2> /dev/null || break
  sleep 0.01
done
kill -9 $zplot_pid 2> /dev/null
wait $zplot_pid 2> /dev/null
[ -n "$writing" ] || fail "a killed plot: zplot was not seen writing its job ($(cat out.txt))"
[ "$(ls -A killed)" = job.prn ] || fail "a killed plot left files beside its job: $(ls -A killed)"
[ "$(cat killed/job.prn)" = earlier ] || fail "a killed plot changed the earlier file"

# Printers on the loopback address: one that resets the connection after
# 300 KB, one that stops reading (cancelled by SIGINT), one that takes
# everything and sends zplot SIGTERM while the first of three copies goes.
printer() {  # printer MODE [ARGUMENTS]: its port in $port, its process in $listener
  rm -f port.txt
  python3 "$here/loopback_printer.py" "$@" > port.txt &
  listener=$!
  for i in $(seq 1 600); do [ -s port.txt ] && break; sleep 0.1; done
  port=$(cat port.txt)
}

printer reset 307200
plot --to "socket://127.0.0.1:$port"
wait $listener
[ "$status" -eq 3 ] || [ "$status" -eq 1 ] || fail "a reset connection: exit status $status"
grep -q "Connection reset\|Broken pipe" out.txt || { fail "a reset connection: not said"; cat out.txt; }
# What went is said as what the printer's TCP stack acknowledged: what it
# read, and at most its receive buffer more, never all that was handed on.
said=$(sed -n 's/^zplot: the job was not sent whole: printer .* acknowledged \([0-9]*\) of \([0-9]*\) bytes .*/\1 \2/p' out.txt)
set -- $said
[ $# -eq 2 ] && [ "$1" -ge "$(cat got.txt)" ] && [ "$1" -le $(($(cat got.txt) + 262144)) ] && [ "$1" -lt "$2" ] ||
  { fail "a reset connection: not said as what the printer acknowledged, $(cat got.txt) bytes read"; cat out.txt; }

"$zplot" config e copies.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 res_color_mem=3 copies=3 > /dev/null
printer term 102400
"$zplot" plot e --config copies.cfg --test-sheet --to "socket://127.0.0.1:$port" > out.txt 2>&1 &
echo $! > zplot.pid
wait $!
status=$?
wait $listener
expect "a cancel while sending" 3 "cancelled"
grep -q "went to printer 127.0.0.1:$port\|printer 127.0.0.1:$port acknowledged" out.txt ||
  fail "a cancel while sending: what went is not said"

# Outputs that are inputs or each other are refused by device and inode,
# under any name; nothing is written.
cp a4.cfg keep.cfg && ln keep.cfg keep-link.cfg
cp a4.cfg before.cfg
plot --to keep-link.cfg --config keep.cfg
expect "the job over the configuration" 1 "would overwrite"
plot --to j.prn --preview ./j.prn
expect "the job and its preview" 1 "would be the same file"
cmp -s keep.cfg before.cfg || fail "the configuration was changed"
[ ! -e j.prn ] || fail "a refused plot wrote its job"
"$zplot" render e --test-sheet -o keep-link.cfg --config keep.cfg > out.txt 2>&1; status=$?
expect "a preview over the configuration" 1 "would overwrite"

# FIFOs: as an image, refused at once; as an output, refused and kept.
mkfifo image.png out.fifo
timeout 120 "$zplot" plot e --config a4.cfg image.png --to x.prn > out.txt 2>&1; status=$?
[ "$status" -ne 124 ] || fail "a FIFO as the image was waited on"
expect "a FIFO as the image" 1 "image.png: not a regular file"
"$zplot" render e --test-sheet -o out.fifo > out.txt 2>&1; status=$?
expect "a FIFO as the preview" 1 "out.fifo: cannot be written (it is a FIFO"
[ -p out.fifo ] || fail "the FIFO was removed"
"$zplot" render e --test-sheet --preview-dpi 20 -o /dev/full > out.txt 2>&1; status=$?
expect "a preview on /dev/full" 1 "No space left on device"
[ -c /dev/full ] || fail "render removed /dev/full"

# Found before drawing: a missing output folder, a missing preview folder.
plot --to nowhere/job.prn
expect "a missing folder" 1 "nowhere/job.prn: cannot be written (the folder nowhere does not exist)"
grep -q "^sheet:" out.txt && fail "a missing folder was found after drawing"
plot --to j.prn --preview nowhere/j.png
expect "a missing preview folder" 1 "the folder nowhere does not exist"

# The driver's temporary folder: too long a path, a name the code page
# cannot hold, a link where the driver writes its files.
long=$dir/$(printf 'x%.0s' $(seq 1 120))/$(printf 'y%.0s' $(seq 1 120))
mkdir -p "$long"
TMPDIR=$long plot --to j.prn
expect "a long temporary folder" 1 "too long a path"
mkdir -p "$dir/x_日本"
TMPDIR=$dir/x_日本 plot --to j.prn
expect "a temporary folder the code page cannot name" 1 "cannot be written in the code page"
mkdir -p planted
TMPDIR=$dir/planted plot --to j.prn > /dev/null 2>&1
private=$(ls -d planted/*/ | head -1)
rm -f "${private}Zypr.dat" && ln -s /dev/null "${private}Zypr.dat"
TMPDIR=$dir/planted plot --to j.prn
expect "a planted link" 1 "Zypr.dat, which is not a file of the driver's (a link)"
# A private folder that cannot be made is named, with the system's reason.
TMPDIR=/nonexistent plot --to j.prn
expect "a missing TMPDIR" 1 \
  "the private temporary folder /nonexistent/zr-$(id -u) cannot be made (No such file or directory): set TMPDIR"
TMPDIR=$dir/whole.prn plot --to j.prn
expect "a file as TMPDIR" 1 "the private temporary folder $dir/whole.prn/zr-$(id -u) cannot be made (Not a directory)"

[ "$failures" -eq 0 ] && echo "delivery test passed"
