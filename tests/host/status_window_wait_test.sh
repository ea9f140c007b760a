#!/bin/sh
# zplot plot with its print-status window on an X server of the test's own,
# to a loopback printer that takes 2 MB, stops taking the job until the test
# lets it go on, and after the last byte holds the connection until the test
# lets it end. While zplot waits, first with the driver's window up, then
# after the driver has closed it: the window is shown, its caption says what
# zplot waits for and how much the printer has taken, its foot says so too,
# it draws itself again once a window that covered it goes, and its Print
# Pages bar shows at least what the printer took before it stopped. Then
# zplot ends with the job delivered. Screenshots of both waits go to the
# artefacts folder. Without a display, on a terminal, a line under the bars
# says the same. Arguments: zplot, screen_check, a scratch folder, the
# artefacts folder.
set -u
zplot=$1 screen=$2 dir=$3 artefacts=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" "$artefacts" && mkdir -p "$dir" "$artefacts" && cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir tmp && export TMPDIR="$dir/tmp"
. "$here/x_server.sh"
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# An X server of this test on a display number no other claims.
start_x -screen 0 1280x1024x24
export DISPLAY=$display
listener=
plot=
x=0 y=0 w=0 h=0
end() {
  [ -n "$plot" ] && kill -KILL $plot 2> /dev/null
  [ -n "$listener" ] && touch go close && wait $listener
  kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null
}

# A4 at 600 dpi on LX2310 plain paper in colour, a job of some 17 MB.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 > /dev/null || { echo "FAIL: zplot config"; end; exit 1; }
held=2000000
python3 "$here/loopback_printer.py" linger printer.prn $held > port.txt &
listener=$!
for i in $(seq 1 600); do [ -s port.txt ] && break; sleep 0.1; done
printer="printer 127.0.0.1:$(cat port.txt)"
"$zplot" plot e --config a4.cfg --test-sheet --to "socket://127.0.0.1:$(cat port.txt)" > out.txt 2>&1 &
plot=$!

# The status window's line of `screen_check windows` (X Y WIDTH HEIGHT
# CAPTION) once its caption begins with $1, within $2 seconds; empty if not.
window_saying() {
  for i in $(seq 1 $(($2 * 10))); do
    found=$("$screen" windows | grep -F -- " $1" | head -n 1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}

# One wait: the window says it ($1: what is awaited, $2: the beginning of
# what the printer has taken; the caption is kept in $caption), draws itself
# again once uncovered, and is photographed ($3). The template's client area
# is 106 pixels high; the note is below it.
check_wait() {
  started=$(now)
  line=$(window_saying "Waiting for $printer $1, taken so far: $2" 10)
  caption=$(echo "$line" | cut -d' ' -f5-)
  if [ -n "$line" ]; then
    echo "$1: the window said so $(since "$started") s after the test began to look"
  else
    fail "$1: no window says \"Waiting for $printer $1, taken so far: $2\""
    "$screen" windows | sed 's/^/    /'
    # The rest is checked on whatever window is shown.
    line=$("$screen" windows | head -n 1)
    [ -n "$line" ] || { fail "$1: no window is shown"; return; }
  fi
  set -- "$1" "$2" "$3" $line
  x=$4 y=$5 w=$6 h=$7
  # Text at the foot, under the template's controls and their etched line
  # (two rows): pixels not of the dialog's face colour.
  if [ "$h" -gt 108 ]; then
    face=$("$screen" count "$x" $((y + 108)) "$w" $((h - 108)) f0f0f0)
    text=$((w * (h - 108) - ${face:-0}))
    [ "$text" -gt 200 ] || fail "$1: nothing is written at the window's foot ($text pixels)"
  else
    fail "$1: the window has no room for its note (height $h)"
  fi
  "$screen" photo "$artefacts/$3.png" || fail "$1: no screenshot"
  # A window over it for half a second, then gone: what it covered must come
  # back (no magenta left) while zplot still waits.
  "$screen" cover "$x" "$y" "$w" "$h" 500
  uncovered=$(now)
  left=
  for i in $(seq 1 50); do
    left=$("$screen" count "$x" "$y" "$w" "$h" ff00ff)
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  if [ "$left" = 0 ]; then
    echo "$1: drawn again $(since "$uncovered") s after it was uncovered"
  else
    fail "$1: $left pixels of the window that covered it are still there 5 s after it went"
    "$screen" photo "$artefacts/$3-not-drawn-again.png"
  fi
  kill -0 $plot 2> /dev/null || fail "$1: zplot ended while the printer held the job"
}

# The printer has taken 2 MB and takes no more: zplot waits for it with the
# driver's window up. The window's Print Pages bar (450 x 15 pixels at 15,
# 50, its fill inside the frame) shows at least the 2 MB of the job.
for i in $(seq 1 1200); do [ -e sending ] && break; sleep 0.1; done
[ -e sending ] || fail "the job did not begin to arrive at the printer"
check_wait "to take more data" "2." stall
pages_fill=$("$screen" count $((x + 16)) $((y + 57)) 448 1 06b025)
touch go

# The driver has sent the whole job and closed its window; the printer holds
# the connection. The window stays, through 2 s of it.
for i in $(seq 1 1200); do [ -e received ] && break; sleep 0.1; done
[ -e received ] || fail "the printer did not receive the whole job"
# The whole job taken, once the printer's acknowledgement of its last bytes
# has been seen.
job=$(wc -c < printer.prn)
whole=$(awk -v j="$job" 'BEGIN { printf "%.1f of %.1f MB", int(j / 1e5) / 10, int(j / 1e5) / 10 }')
check_wait "to end the connection" "$whole" linger
linger_caption=$caption
for i in $(seq 1 10); do
  "$screen" windows | grep -qF " Waiting for $printer to end the connection" ||
    { fail "the window went while zplot still waited for the printer ($i)"; break; }
  sleep 0.2
done
kill -0 $plot 2> /dev/null || fail "zplot ended while the printer held the connection"
touch close
closed=$(now)
for i in $(seq 1 300); do kill -0 $plot 2> /dev/null || break; sleep 0.1; done
kill -0 $plot 2> /dev/null && fail "zplot still runs 30 s after the printer ended the connection"
wait $plot
status=$?
plot=
echo "zplot ended $(since "$closed") s after the printer ended the connection"
[ "$status" -eq 0 ] || { fail "zplot exit status $status"; sed 's/^/    /' out.txt; }
grep -q "^plotted in .*: a job of $(wc -c < printer.prn) bytes to $printer" out.txt ||
  { fail "zplot did not say the job was plotted"; sed 's/^/    /' out.txt; }
# The whole job taken, in the caption while the printer held the connection.
[ "$linger_caption" = "Waiting for $printer to end the connection, taken so far: $whole sent" ] ||
  fail "the caption while the printer held the connection: \"$linger_caption\", not \"... $whole sent\""
# The Print Pages bar's fill, against the share of the job the printer had
# taken when it stopped.
least=$((448 * held / job))
[ "${pages_fill:-0}" -ge "$least" ] ||
  fail "the Print Pages bar showed $pages_fill of 448 pixels while the printer held $held of $job bytes (at least $least)"
echo "Print Pages showed $pages_fill of 448 pixels with $held of $job bytes taken"

# The same plot without a display, its standard error a terminal: under the
# bars, and after them once the driver is done, a line says what zplot waits
# for and how much the printer has taken (cut to the terminal's 80 columns).
rm -f port.txt sending go received close
python3 "$here/loopback_printer.py" linger terminal.prn $held > port.txt &
listener=$!
for i in $(seq 1 600); do [ -s port.txt ] && break; sleep 0.1; done
printer="printer 127.0.0.1:$(cat port.txt)"
env -u DISPLAY script -qec "'$zplot' plot e --config a4.cfg --test-sheet --to socket://127.0.0.1:$(cat port.txt)" \
  /dev/null > terminal.txt 2>&1 < /dev/null &
plot=$!
for i in $(seq 1 1200); do [ -e sending ] && break; sleep 0.1; done
sleep 1
touch go
for i in $(seq 1 1200); do [ -e received ] && break; sleep 0.1; done
sleep 1
touch close
for i in $(seq 1 300); do kill -0 $plot 2> /dev/null || break; sleep 0.1; done
wait $plot
status=$?
plot=
[ "$status" -eq 0 ] || fail "zplot on a terminal: exit status $status"
tr '\r' '\n' < terminal.txt > lines.txt
grep -q "^2\.[0-9] of [0-9.]* MB taken, waiting for $printer to take more data" lines.txt ||
  { fail "zplot on a terminal did not say it waited for the printer to take more data"; sed 's/^/    /' lines.txt; }
grep -q "^$whole taken, waiting for $printer to end the conn" lines.txt ||
  { fail "zplot on a terminal did not say it waited for the printer to end the connection"; sed 's/^/    /' lines.txt; }
end
[ "$failures" -eq 0 ] && echo "status window wait test passed"
