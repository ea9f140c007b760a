#!/bin/sh
# A cancel (SIGINT, SIGTERM or SIGHUP) ends zplot plot promptly in whatever it
# waits for, and what reached the destination decides the status and the
# words: one row for each destination and moment. Each row checks the time
# from the signal to zplot's end, the status, the message and what the
# destination holds. Listeners are on the loopback address only, and every
# reader and printer gives up by itself. Arguments: zplot, a scratch folder.
set -u
zplot=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now_ms() { date +%s%3N; }
# The plot's own temporary folder (and lock) apart from other tests'.
mkdir tmp && chmod 1777 tmp && export TMPDIR="$dir/tmp"
# No window: the display is what one row gives it.
unset DISPLAY
# (Without the leak check at exit, which the time would count.)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A4 at 600 dpi on LX2310 plain paper in monochrome: a job of a few megabytes.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 res_color_mem=3 > /dev/null || { echo "FAIL: zplot config"; exit 1; }
"$zplot" plot e --config a4.cfg --test-sheet --to whole.prn > /dev/null 2>&1 || { echo "FAIL: a whole job"; exit 1; }
size=$(wc -c < whole.prn)

# start ARGUMENTS: a plot in the background, standard output to $to (unless
# set, with its words), its words in out.txt, its process in zplot.pid. A
# command that a script starts in the background ignores SIGINT (and zplot
# keeps to that); these plots take it, as those started from a terminal do.
start() {
  rm -f zplot.pid
  if [ -n "${to:-}" ]; then
    env --default-signal=INT sh -c 'echo $$ > zplot.pid; exec "$0" "$@"' "$zplot" plot e --config a4.cfg "$@" \
      > "$to" 2> out.txt &
  else
    env --default-signal=INT sh -c 'echo $$ > zplot.pid; exec "$0" "$@"' "$zplot" plot e --config a4.cfg "$@" \
      > out.txt 2>&1 &
  fi
  runner=$!
  for i in $(seq 1 500); do [ -s zplot.pid ] && break; sleep 0.01; done
  pid=$(cat zplot.pid)
}
# until CONDITION: waits for the condition (60 s at most).
until_() { for i in $(seq 1 3000); do eval "$1" && return 0; sleep 0.02; done; echo "never: $1"; return 1; }
# cancel SIGNAL: sends the signal to the plot and waits for its end; its
# status in $status, the milliseconds from the signal to the end in $took.
cancel() {
  sent=$(now_ms)
  kill -"$1" "$pid"
  while kill -0 "$pid" 2> /dev/null; do sleep 0.005; done
  took=$(($(now_ms) - sent))
  wait "$runner"
  status=$?
}
# row NAME STATUS TEXT: the time, the status and the words of the last cancel.
row() {
  echo "row: $1: status $status after $took ms"
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2"
  grep -q -- "$3" out.txt || fail "$1: \"$3\" not said"
  # Half a second, with room for a loaded machine and the sanitizers.
  [ "$took" -le 1500 ] || fail "$1: the cancel took $took ms"
  [ "$failures" -eq 0 ] || sed 's/^/    /' out.txt
}
# bytes_said: the bytes a message says went.
bytes_said() { sed -n 's/.*: \([0-9]*\) bytes of the job went to .*/\1/p' out.txt; }
printer() {  # printer MODE [ARGUMENTS]: its port in $port, its process in $listener
  rm -f port.txt sending got.txt
  python3 "$here/loopback_printer.py" "$@" > port.txt &
  listener=$!
  until_ '[ -s port.txt ]'
  port=$(cat port.txt)
}

# Drawing: a large image, in colour, drawn strip by strip; the driver asks
# before each strip.
"$zplot" config e colour.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 > /dev/null && "$zplot" render e --config colour.cfg --test-sheet -o big.png --preview-dpi 300 \
  > /dev/null || { echo "FAIL: no image to draw"; exit 1; }
start --to drawn.prn --config colour.cfg big.png
until_ 'grep -q "^sheet:" out.txt' && sleep 0.3
cancel INT
row "drawing" 1 "nothing was sent to drawn.prn"
grep -q "^big.png: " out.txt || fail "drawing: the cancel came after the drawing"

# Converting: the job is cancelled at the driver's next row.
start --test-sheet --to job.prn
until_ 'grep -q "^drawn:" out.txt'
cancel INT
row "converting" 1 "nothing was sent to job.prn"
[ ! -e job.prn ] || fail "converting: a job file was made"

# A full pipe: what the pipe took stays there, and is what is said.
rm -f full go taken.bin && mkfifo pipe
python3 "$here/stalled_reader.py" pipe pipe &
reader=$!
to=pipe start --test-sheet --to -
until_ '[ -e full ]'
cancel TERM
row "a full pipe" 3 "cancelled while waiting for standard output to take more data"
touch go && wait $reader
[ "$(bytes_said)" = "$(wc -c < taken.bin)" ] || fail "a full pipe: said $(bytes_said) bytes, $(wc -c < taken.bin) went"

# A terminal nobody reads, named as the destination.
rm -f full go taken.bin pty.txt
python3 "$here/stalled_reader.py" pty &
reader=$!
until_ '[ -s pty.txt ]'
start --test-sheet --to "$(cat pty.txt)"
until_ '[ -e full ]'
cancel HUP
row "a terminal nobody reads" 3 "cancelled while waiting for $(cat pty.txt) to take more data"
touch go && wait $reader
[ "$(bytes_said)" = "$(wc -c < taken.bin)" ] ||
  fail "a terminal nobody reads: said $(bytes_said) bytes, $(wc -c < taken.bin) went"

# stalled_printer NAME BYTES SIGNAL TEXT: a printer that stops taking data
# once BYTES have come is sent the signal, then reads again: the row's words,
# and what it said the printer acknowledged (below the bytes handed to it)
# is all the printer gets, as zplot drops the rest with a reset.
stalled_printer() {
  rm -f go
  printer hold stalled.prn "$2"
  start --test-sheet --to "socket://127.0.0.1:$port"
  until_ '[ -e sending ]' && sleep 0.5
  cancel "$3"
  touch go; wait $listener
  row "$1" 3 "$4"
  acked=$(sed -n 's/.* acknowledged \([0-9]*\) of \([0-9]*\) bytes.*/\1/p' out.txt)
  handed=$(sed -n 's/.* acknowledged \([0-9]*\) of \([0-9]*\) bytes.*/\2/p' out.txt)
  [ -n "$acked" ] && [ "$acked" -gt 0 ] && [ "$acked" -lt "$handed" ] && [ "$acked" = "$(cat got.txt)" ] ||
    fail "$1: acknowledged \"$acked\" of \"$handed\", and the printer got $(cat got.txt)"
  rm -f go
}
# One that stops as the job begins to arrive, and one that stops once zplot
# has handed on the last byte and waits for the end of the connection.
stalled_printer "a printer that stalls" 1 INT "acknowledged [0-9]* of [0-9]* bytes sent to it"
stalled_printer "a printer that stalls after the last byte" $((size - 150000)) TERM \
  "cancelled while waiting for printer .* to end the connection"

# A printer that holds the connection for a while after the last byte: the
# time said is the time until it ended it.
printer hold slow.prn "$size"
start --test-sheet --to "socket://127.0.0.1:$port"
until_ '[ -e sending ]'
sleep 2
touch go; wait $listener; wait "$runner"
took=$(sed -n 's/^plotted in \([0-9]*\)\..* s: .*/\1/p' out.txt)
[ -n "$took" ] && [ "$took" -ge 2 ] || { fail "a printer that ends late: the time said leaves the wait out"; cat out.txt; }
rm -f go

# A printer that has read every byte and holds the connection: the job is
# delivered, and the cancel too late.
too_late="the cancel came too late to stop it"
rm -f go
printer hold held.prn "$size"
start --test-sheet --to "socket://127.0.0.1:$port"
until_ '[ -e sending ]' && sleep 0.2
cancel INT
touch go; wait $listener
row "a printer that holds the connection" 0 "$too_late"
[ "$(wc -c < held.prn)" -eq "$size" ] || fail "a printer that holds the connection: it holds $(wc -c < held.prn) bytes"
rm -f go

# A printer that reads every byte and ends the connection as the cancel
# comes (it sends SIGINT itself): delivered whichever zplot sees first.
printer endint ended.prn
start --test-sheet --to "socket://127.0.0.1:$port"
echo "$pid" > zplot.pid
wait "$runner"
status=$?
wait $listener
[ "$status" -eq 0 ] || { fail "a printer that ends as the cancel comes: status $status"; cat out.txt; }
[ "$(wc -c < ended.prn)" -eq "$size" ] || fail "a printer that ends as the cancel comes: it holds $(wc -c < ended.prn) bytes"
echo "row: a printer that ends the connection as the cancel comes: status $status"

# A file whose new copy is whole but not yet in place (its sync held for a
# few seconds): the cancel drops it and the earlier file stays.
echo earlier > kept.prn
rm -f zplot.pid
strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=3000000:when=1 \
  env --default-signal=INT sh -c 'echo $$ > zplot.pid; exec "$0" "$@"' "$zplot" plot e --config a4.cfg --test-sheet --to kept.prn \
  > /dev/null 2> out.txt &
runner=$!
until_ '[ -s zplot.pid ]'
pid=$(cat zplot.pid)
# The unnamed file, whole, among the plot's open files.
unnamed_whole() {
  for f in /proc/"$pid"/fd/*; do
    case "$(readlink "$f" 2> /dev/null)" in
      "$dir"/*deleted*) [ "$(stat -L -c %s "$f" 2> /dev/null)" = "$size" ] && return 0 ;;
    esac
  done
  return 1
}
until_ unnamed_whole
# The sync that strace holds keeps its thread, and with it the process's
# end, until the hold is over, as a slow disk would: the time that counts is
# the time until zplot has said what became of the job.
sent=$(now_ms)
kill -HUP "$pid"
until_ 'grep -q "it is as it was" out.txt'
took=$(($(now_ms) - sent))
wait "$runner"
status=$?
row "a file not yet in place" 1 "nothing was written to kept.prn; it is as it was"
[ "$(cat kept.prn)" = earlier ] || fail "a file not yet in place: the earlier file was replaced"
[ -z "$(ls -A | grep '^\.')" ] || fail "a file not yet in place: left $(ls -A | grep '^\.')"

# The wait for another plot's lock.
printer stop
start --test-sheet --to "socket://127.0.0.1:$port"
first=$pid first_runner=$runner
until_ '[ -e sending ]'
mv out.txt first.txt
start --test-sheet --to second.prn
until_ 'grep -q "waiting for it" out.txt'
cancel TERM
row "the lock wait" 1 "cancelled while waiting for the other plot"
[ ! -e second.prn ] || fail "the lock wait: the second plot wrote its job"
kill -INT $first; wait $first_runner; kill $listener 2> /dev/null; wait $listener 2> /dev/null

# A display that takes the connection and never answers while it is opened.
printer stop
DISPLAY=127.0.0.1:$((port - 6000)) start --test-sheet --to display.prn
until_ '[ -e sending ]'
cancel TERM
kill $listener 2> /dev/null; wait $listener 2> /dev/null
row "a display that does not answer" 1 "cancelled while the display .* was opened; nothing was sent"
[ ! -e display.prn ] || fail "a display that does not answer: a job file was made"

# A CUPS server that takes the connection and never answers.
printer stop
CUPS_SERVER=127.0.0.1:$port start --test-sheet --to cups://plotter
until_ '[ -e sending ]'
cancel INT
kill $listener 2> /dev/null; wait $listener 2> /dev/null
row "a CUPS server that does not answer" 1 "cancelled while waiting for the CUPS server"

# A reader that closes standard output early: no signal, the destination
# failed after what it took.
sh -c '"$0" plot e --config a4.cfg --test-sheet --to - 2> out.txt; echo $? > status.txt' "$zplot" | head -c 1000 > /dev/null
status=$(cat status.txt) took=0
row "a reader that closes early" 3 "standard output was closed after [0-9]* bytes"

# A signal ignored when zplot started stays ignored (nohup, a plot in the
# background of a script): the hang-up changes nothing.
rm -f zplot.pid
env --ignore-signal=HUP sh -c 'echo $$ > zplot.pid; exec "$0" "$@"' "$zplot" plot e --config a4.cfg --test-sheet \
  --to nohup.prn > out.txt 2>&1 &
runner=$!
until_ '[ -s zplot.pid ] && grep -q "^drawn:" out.txt'
kill -HUP "$(cat zplot.pid)"
wait "$runner"
status=$?
[ "$status" -eq 0 ] && [ "$(wc -c < nohup.prn)" -eq "$size" ] && ! grep -q cancel out.txt ||
  { fail "an ignored hang-up: status $status"; cat out.txt; }

if [ "$failures" -eq 0 ]; then echo "cancel test passed"; else echo "$failures failures"; exit 1; fi
