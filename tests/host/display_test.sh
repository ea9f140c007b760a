#!/bin/sh
# zplot plot with its print-status window on a display that goes away: the X
# server ended while the job is sent to a printer that reads slowly and while
# the rows are converted, stopped while zplot opens its window, and a display
# that takes the connection and never answers. The job goes on and is
# delivered whole, the progress on the terminal; zplot says the display was
# lost. zplot configure on a display that never answers says it has no display.
# Every zplot runs under a time limit, so that a hang fails. Arguments: zplot,
# zjob, a scratch folder.
set -u
zplot=$1 zjob=$2 dir=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
said() { grep -q -- "$2" out.txt || { fail "$1: \"$2\" not said"; sed 's/^/    /' out.txt; }; }
mkdir tmp && export TMPDIR="$dir/tmp"
# An X server of this test on a display number no other claims (start_x,
# end_x).
. "$here/x_server.sh"

# The command stream of a job, to compare with the same plot's without a
# display (the job's header carries its time).
stream() { "$zjob" -o "$2" "$1" > /dev/null || fail "zjob cannot read $1"; }

# A4 at 600 dpi on LX2310 plain paper in colour, a job of some 17 MB.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 > /dev/null || { echo "FAIL: zplot config"; exit 1; }
"$zplot" plot e --config a4.cfg --test-sheet --to reference.prn > /dev/null 2>&1 || { echo "FAIL: plot"; exit 1; }
stream reference.prn reference.stream
# plot ARGS: zplot plot on $DISPLAY in the background ($plot), its words in
# out.txt; finish NAME SECONDS: it ends within the time, with status 0.
plot() {
  "$zplot" plot e --config a4.cfg --test-sheet "$@" > out.txt 2>&1 &
  plot=$!
}
finish() {
  for i in $(seq 1 $(($2 * 10))); do kill -0 $plot 2> /dev/null || break; sleep 0.1; done
  kill -0 $plot 2> /dev/null && { fail "$1: zplot still runs after $2 s"; kill -KILL $plot; }
  wait $plot
  status=$?
  [ "$status" -eq 0 ] || { fail "$1: exit status $status"; cat out.txt; }
}

# The server ends while the job goes to a printer that has taken 256 KB and
# waits (the test's "go") before it takes the rest.
rm -f port.txt sending go
python3 "$here/loopback_printer.py" hold printer.prn 262144 > port.txt &
listener=$!
for i in $(seq 1 600); do [ -s port.txt ] && break; sleep 0.1; done
start_x
DISPLAY=$display plot --to "socket://127.0.0.1:$(cat port.txt)"
for i in $(seq 1 1200); do [ -e sending ] && break; sleep 0.1; done
[ -e sending ] || fail "the job did not begin to arrive at the printer"
end_x
touch go
finish "the display lost while sending" 300
wait $listener
said "the display lost while sending" "^zplot: the display $display was lost (the connection to it broke): the job goes on"
said "the display lost while sending" "plotted in .*: a job of $(wc -c < reference.prn) bytes to printer"
stream printer.prn printer.stream
cmp -s printer.stream reference.stream || fail "the printer did not get the whole job"

# The server ends while the rows are converted (the driver's stream file has
# grown past 1 MB of its 17): the file is whole and nothing is left beside it.
start_x
mkdir out
rm -f tmp/*/Zypr.dat
DISPLAY=$display plot --threads 1 --to out/job.prn
for i in $(seq 1 1200); do
  [ "$(stat -c %s tmp/*/Zypr.dat 2> /dev/null || echo 0)" -gt 1048576 ] && break
  sleep 0.05
done
end_x
finish "the display lost while the rows are converted" 300
said "the display lost while the rows are converted" "^zplot: the display $display was lost (the connection to it broke)"
stream out/job.prn converted.stream
cmp -s converted.stream reference.stream || fail "the job converted without its window is not the same"
[ "$(ls -A out)" = job.prn ] || fail "files left beside the job: $(ls -A out)"

# The server stops (SIGSTOP) once zplot has connected to it: zplot stops
# waiting for it within its bound, and the job goes on. (Stopped before it
# answered the connection's setup, the display cannot be opened; stopped
# after, it is lost at the first X request; either way it did not answer.)
start_x
DISPLAY=$display plot --to stopped.prn
for i in $(seq 1 1000); do
  ls -l /proc/$plot/fd 2> /dev/null | grep -q socket && break
  sleep 0.01
done
kill -STOP $xvfb
finish "a server that stops answering" 120
end_x
said "a server that stops answering" "did not answer for 5 s"
stream stopped.prn stopped.stream
cmp -s stopped.stream reference.stream || fail "a server that stops answering: the job is not the same"

# A display that takes the connection and never answers (a listener on the
# loopback address at the port of a display number).
rm -f number.txt
python3 - > number.txt << 'PY' &
import socket, time
s = socket.socket()
for n in range(300, 700):
    try:
        s.bind(("127.0.0.1", 6000 + n))
        break
    except OSError:
        pass
s.listen(8)
print(n, flush=True)
s.settimeout(1)
held = []
end = time.time() + 120
while time.time() < end and len(held) < 2:
    try:
        held.append(s.accept()[0])
    except socket.timeout:
        pass
time.sleep(max(0, end - time.time()))
PY
silent=$!
for i in $(seq 1 600); do [ -s number.txt ] && break; sleep 0.1; done
silent_display=127.0.0.1:$(cat number.txt)
DISPLAY=$silent_display plot --to silent.prn
finish "a display that never answers" 60
said "a display that never answers" "^zplot: cannot open display $silent_display (it did not answer for 5 s): the job's progress shows on the terminal"
stream silent.prn silent.stream
cmp -s silent.stream reference.stream || fail "a display that never answers: the job is not the same"
cp a4.cfg before.cfg
DISPLAY=$silent_display timeout -s KILL 60 "$zplot" configure e a4.cfg > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "zplot configure on a display that never answers: exit status $status"
said "zplot configure on a display that never answers" "^zplot: cannot open display $silent_display"
said "zplot configure on a display that never answers" "no display: the Custom Properties dialog needs a window"
cmp -s a4.cfg before.cfg || fail "zplot configure changed the file"
kill $silent 2> /dev/null; wait $silent 2> /dev/null

[ "$failures" -eq 0 ] && echo "display test passed"
