#!/bin/sh
# zplot plot as a user runs it: the test sheet printed to a file (with one
# thread and three, the same stream; a placed image too), to standard
# output, to a printer's raw port (a listener on the loopback address that
# this test starts) and to a raw CUPS queue of a private cupsd that this test
# starts; a refused connection is reported in words with a failing exit.
# Arguments: zplot, zjob, a scratch folder.
set -u
zplot=$1 zjob=$2 dir=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "FAIL: $*"; [ -f cups/log/error_log ] && tail -5 cups/log/error_log; exit 1; }

# A small sheet the sample databases print: A4 at 600 dpi, LX2310 plain paper.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 > /dev/null || fail "zplot config"
plot() { "$zplot" plot e --config a4.cfg --test-sheet "$@"; }

# A file, with a preview decoded from the job.
plot --to job.prn --preview job.png > file.out || fail "plot to a file"
"$zjob" job.prn > job.txt || fail "zjob cannot read the job"
cat job.prn | "$zjob" /dev/stdin > pipe.txt || fail "zjob cannot read the job from a pipe"
cmp -s job.txt pipe.txt || fail "zjob reads another job from a pipe"
"$zjob" . > /dev/null 2> folder.err; [ $? -eq 1 ] && grep -q "cannot read \. (it is a folder)" folder.err ||
  fail "zjob on a folder: $(cat folder.err)"
grep -q "pjl PAPER: ISO_A4" job.txt || fail "the job's header"
size=$(wc -c < job.prn)
[ -s job.png ] || fail "no preview"

# One thread or three convert the rows: the same command stream to the byte.
"$zjob" -o job.stream job.prn > /dev/null || fail "zjob cannot extract the stream"
for threads in 1 3; do
  plot --threads $threads --to threads$threads.prn > threads.out || fail "plot with $threads threads"
  "$zjob" -o threads$threads.stream threads$threads.prn > /dev/null || fail "zjob on the job of $threads threads"
  cmp -s job.stream threads$threads.stream || fail "$threads threads gave another command stream"
done
# A placed image grown to the sheet, its rows made on one thread or three.
"$zplot" render e --config a4.cfg --test-sheet -o sheet.png --preview-dpi 50 > /dev/null || fail "render a PNG to place"
for threads in 1 3; do
  "$zplot" plot e --config a4.cfg --fit sheet.png --threads $threads --to placed$threads.prn > threads.out ||
    fail "plot a placed image with $threads threads"
  "$zjob" -o placed$threads.stream placed$threads.prn > /dev/null || fail "zjob on the placed image's job"
done
cmp -s placed1.stream placed3.stream || fail "a placed image's rows made on three threads gave another stream"
plot --threads 0 --to threads0.prn > threads.out 2> threads.err && fail "--threads 0 was taken"
grep -q "not a number of threads" threads.err || fail "--threads 0: no clear message"

# Standard output, with a preview from the copy kept as it was sent (a file's
# preview is read back from the file): the same picture to the byte.
plot --to - --preview stdout.png > stdout.prn 2> stdout.err || fail "plot to standard output"
[ "$(wc -c < stdout.prn)" -eq "$size" ] || fail "standard output holds $(wc -c < stdout.prn) bytes, not $size"
"$zjob" stdout.prn > /dev/null || fail "zjob cannot read standard output's job"
cmp -s job.png stdout.png || fail "the preview of the job on standard output is not the file's"
# A preview or a render on standard output is the PNG alone, the same
# picture as the file's; every line goes to standard error.
plot --to job2.prn --preview - > preview-out.png 2> preview.err || fail "a preview on standard output"
cmp -s job.png preview-out.png || fail "the preview on standard output is not the PNG alone"
grep -q "^plotted in .* to job2.prn" preview.err && grep -q "^preview of the job: standard output" preview.err ||
  fail "a preview on standard output: the lines are not on standard error: $(cat preview.err)"
"$zplot" render e --config a4.cfg --test-sheet -o rendered.png --preview-dpi 50 > /dev/null &&
  "$zplot" render e --config a4.cfg --test-sheet -o - --preview-dpi 50 > render-out.png 2> render.err ||
  fail "a render on standard output"
cmp -s rendered.png render-out.png || fail "the render on standard output is not the PNG alone"
grep -q "^sheet: " render.err && grep -q "^rendered in .*; preview on standard output" render.err ||
  fail "a render on standard output: the lines are not on standard error: $(cat render.err)"

# A printer's raw port: a listener that keeps what arrives.
python3 "$here/loopback_printer.py" keep socket.prn > port.txt &
listener=$!
# A loaded machine may take a while to start it.
for i in $(seq 1 600); do [ -s port.txt ] && break; sleep 0.1; done
port=$(cat port.txt)
[ -n "$port" ] || fail "the test's listener did not start"
plot --to "socket://127.0.0.1:$port" > socket.out || fail "plot to a raw port"
wait $listener
[ "$(wc -c < socket.prn)" -eq "$size" ] || fail "the printer got $(wc -c < socket.prn) bytes, not $size"
"$zjob" socket.prn > /dev/null || fail "zjob cannot read what the printer got"

# A refused connection: said in words, first, and in the user's words alone
# (no names from inside the driver); non-zero exit, nothing half sent.
python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' > closed.txt
plot --to "socket://127.0.0.1:$(cat closed.txt)" > refused.out 2> refused.err && fail "a refused connection succeeded"
[ "$(head -1 refused.err)" = "zplot: printer 127.0.0.1:$(cat closed.txt): Connection refused" ] ||
  { cat refused.err; fail "the refused connection is not said first"; }
grep -q "RASTER_Driver\|m_plotter_io\|error 10[0-9]" refused.err && { cat refused.err; fail "names from inside the driver"; }
grep -q "nothing was sent to printer 127.0.0.1" refused.err || { cat refused.err; fail "not said that nothing was sent"; }

# A raw CUPS queue of a private cupsd; the document that arrives is the job.
mkdir -p cups/conf cups/spool cups/cache cups/log cups/run cups/state
cat > cups/conf/cupsd.conf <<CONF
Listen $dir/cups/run/cups.sock
LogLevel warn
WebInterface No
Browsing No
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
cat > cups/conf/cups-files.conf <<CONF
ServerRoot $dir/cups/conf
RequestRoot $dir/cups/spool
CacheDir $dir/cups/cache
StateDir $dir/cups/state
ErrorLog $dir/cups/log/error_log
AccessLog $dir/cups/log/access_log
PageLog $dir/cups/log/page_log
FileDevice Yes
User lp
Group lp
CONF
chmod -R a+rwX cups
/usr/sbin/cupsd -f -c "$dir/cups/conf/cupsd.conf" -s "$dir/cups/conf/cups-files.conf" &
cupsd=$!
trap 'kill $cupsd 2>/dev/null' EXIT
export CUPS_SERVER="$dir/cups/run/cups.sock"
for i in $(seq 1 600); do [ -S "$CUPS_SERVER" ] && break; sleep 0.1; done
lpadmin -p rawq -E -v "file:///dev/null" || fail "no raw queue"
plot --to cups://rawq --name "Site plan 7" > cups.out || fail "plot to a CUPS queue"
for i in $(seq 1 600); do ls cups/spool/d*-001 > /dev/null 2>&1 && break; sleep 0.1; done
# The document's name is the queue job's title.
# (cupsd rewrites a control file as c*.N and renames it: a look can find
# only the new one, gone by the time it is read, so the first match counts.)
named=
for i in $(seq 1 600); do grep -a -q "Site plan 7" cups/spool/c* 2> /dev/null && named=1 && break; sleep 0.1; done
[ -n "$named" ] || fail "the queue's job is not named after the document"
doc=$(ls cups/spool/d*-001 2>/dev/null | head -1)
[ -n "$doc" ] || fail "no document arrived at the queue"
[ "$(wc -c < "$doc")" -eq "$size" ] || fail "the queue got $(wc -c < "$doc") bytes, not $size"
"$zjob" "$doc" > cups.txt || fail "zjob cannot read the queue's document"
grep -q "pjl PAPER: ISO_A4" cups.txt || fail "the queue's job header"
plot --to cups://no-such-queue > nq.out 2> nq.err && fail "a missing queue succeeded"
grep -q "there is no CUPS queue no-such-queue" nq.err || { cat nq.err; fail "no clear message for a missing queue"; }
grep -q "^sheet:" nq.out && fail "a missing queue was found after drawing"
CUPS_SERVER="$dir/cups/run/none.sock" plot --to cups://rawq > down.out 2> down.err && fail "an unreachable cupsd succeeded"
grep -q "the CUPS server $dir/cups/run/none.sock cannot be reached" down.err || { cat down.err; fail "no clear message for an unreachable cupsd"; }

# A job cancelled once its queue job exists: the queue's job is cancelled too,
# not left waiting for the rest of its document. (An A0 sheet, so that the
# job is still going when the cancel comes.)
"$zplot" config e a0.cfg "media_size=ISO_A0_(841.00_x_1189.00_MM)" model=LX2410 resolution=1 \
  custom.VrixID=257 > /dev/null || fail "zplot config of A0"
for i in $(seq 1 100); do [ -z "$(lpstat -W not-completed -o rawq)" ] && break; sleep 0.1; done
env --default-signal=INT "$zplot" plot e --config a0.cfg --test-sheet --to cups://rawq > cancel.out 2> cancel.err &
zplot_pid=$!
for i in $(seq 1 600); do [ -n "$(lpstat -W not-completed -o rawq)" ] && break; sleep 0.05; done
[ -n "$(lpstat -W not-completed -o rawq)" ] || fail "the plot made no queue job"
kill -INT $zplot_pid
wait $zplot_pid && fail "a cancelled plot exited 0"
grep -q "cancelled" cancel.err || { cat cancel.err; fail "the cancel was not said"; }
for i in $(seq 1 100); do [ -z "$(lpstat -W not-completed -o rawq)" ] && break; sleep 0.1; done
[ -z "$(lpstat -W not-completed -o rawq)" ] || { lpstat -W not-completed -o rawq; fail "the queue's job was left pending"; }

echo "plot test passed"
