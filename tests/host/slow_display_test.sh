#!/bin/sh
# zplot on a display that is slow but answering: every byte between zplot and
# the X server held back 50 ms each way (a proxy), and a window manager that
# maps each new window 10 s after it is asked to. zplot configure shows the
# Custom Properties dialog, which answers the keyboard and saves; zplot plot
# with its status window sends the whole job; neither takes the display for
# lost, nor does a plot on a display whose opening takes longer than 5 s while
# the server answers. A server stopped while the window manager is awaited is
# still noticed, and the dialog ends as cancelled. Every zplot runs under a time
# limit, so that a hang fails. Arguments: zplot, zjob, slow_desktop (the
# window manager and the person), a scratch folder, the folder for pictures.
set -u
zplot=$1 zjob=$2 desktop=$3 dir=$4 artefacts=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir" "$artefacts" && cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
said() { grep -q -- "$2" out.txt || { fail "$1: \"$2\" not said"; sed 's/^/    /' out.txt; }; }
nothing_lost() {
  ! grep -E "lost|did not answer|cannot open display" out.txt > /dev/null ||
    { fail "$1: the display was taken for lost"; sed 's/^/    /' out.txt; }
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
mkdir tmp && export TMPDIR="$dir/tmp"
. "$here/x_server.sh"

# An X server of this test on a display number no other claims ($display),
# the proxy in front of it ($far), and the slow window manager.
xvfb='' proxy='' late='' wm=''
end_all() {
  [ -n "$wm" ] && kill $wm 2> /dev/null
  [ -n "$proxy" ] && kill $proxy 2> /dev/null
  [ -n "$late" ] && kill $late 2> /dev/null
  end_x
  wait 2> /dev/null
}
trap end_all EXIT
start_x
python3 "$here/slow_display_proxy.py" $number 0.05 280 > proxy.txt &
proxy=$!
# The window manager says what it is asked and does in wm.txt.
start_wm() {
  : > wm.txt
  DISPLAY=$display "$desktop" manage 10 280 >> wm.txt 2>&1 &
  wm=$!
  for i in $(seq 1 100); do grep -q managing wm.txt && break; sleep 0.1; done
  grep -q managing wm.txt || { echo "FAIL: the window manager did not start"; cat wm.txt; exit 1; }
}
start_wm
for i in $(seq 1 100); do [ -s proxy.txt ] && break; sleep 0.1; done
far=127.0.0.1:$(cat proxy.txt)
echo "Xvfb on $display, the slow proxy to it on $far"

# run SECONDS zplot ARGS: in the background ($run), its words in out.txt;
# ended SECONDS: it ends within the time ($status).
run() {
  limit=$1
  shift
  timeout -s KILL "$limit" "$zplot" "$@" > out.txt 2>&1 &
  run=$!
}
ended() { wait $run; status=$?; }

# The Custom Properties dialog through the proxy, shown by the slow window
# manager: the person picks the next media type (Down) and presses Enter. The
# file saved is the one the same choice made by a script saves.
"$zplot" config e dialog.cfg model=LX2310 > /dev/null || { echo "FAIL: zplot config"; exit 1; }
printf 'ok\n' | "$zplot" configure e dialog.cfg --script - > /dev/null 2>&1
cp dialog.cfg scripted.cfg
printf 'select 1007 "Bright White Paper"\nok\n' | "$zplot" configure e scripted.cfg --script - > /dev/null 2>&1
grep -q "^custom.VrixID = 257$" dialog.cfg || fail "the dialog's first media type is not plain paper"
began=$(now)
DISPLAY=$far run 150 configure e dialog.cfg
if DISPLAY=$display "$desktop" wait "Custom Properties" 120; then
  shown=$(since "$began")
  echo "configure through the proxy: the dialog drawn, with the keyboard, after $shown s (the window manager maps it 10 s late)"
  awk -v s="$shown" 'BEGIN { exit !(s >= 10) }' || fail "the dialog was drawn before the window manager mapped it"
  DISPLAY=$display "$desktop" photograph "Custom Properties" "$artefacts/custom_properties_far.png" ||
    fail "no picture of the dialog"
  DISPLAY=$display "$desktop" keys Down Return || fail "the keys could not be pressed"
else
  fail "configure through the proxy: the dialog was not shown"
fi
ended
[ "$status" -eq 0 ] || fail "configure through the proxy: exit status $status"
said "configure through the proxy" "^saved dialog.cfg"
nothing_lost "configure through the proxy"
grep -q "^custom.Paper_Kind = 1$" dialog.cfg && grep -q "^custom.VrixID = 258$" dialog.cfg ||
  fail "configure through the proxy: bright white paper (kind 1, 258) not saved"
cmp -s dialog.cfg scripted.cfg || { fail "configure through the proxy: not the file the script saves"; diff dialog.cfg scripted.cfg; }
grep -q "^asked Custom Properties" wm.txt && grep -q "^mapped Custom Properties" wm.txt ||
  fail "the window manager did not map the dialog"

# A4 at 600 dpi on LX2310 plain paper in monochrome, plotted with its status
# window through the proxy under the slow window manager: the whole job, the
# same as without a display.
"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 res_color_mem=3 > /dev/null || { echo "FAIL: zplot config"; exit 1; }
began=$(now)
"$zplot" plot e --config a4.cfg --test-sheet --no-window --to reference.prn > /dev/null 2>&1 ||
  { echo "FAIL: plot"; exit 1; }
echo "plot without a window: $(since "$began") s"
"$zjob" -o reference.stream reference.prn > /dev/null || fail "zjob cannot read reference.prn"
began=$(now)
DISPLAY=$far run 150 plot e --config a4.cfg --test-sheet --to far.prn
ended
echo "plot with its status window through the proxy: $(since "$began") s"
[ "$status" -eq 0 ] || fail "plot through the proxy: exit status $status"
said "plot through the proxy" "plotted in .*: a job of $(wc -c < reference.prn) bytes to far.prn"
nothing_lost "plot through the proxy"
"$zjob" -o far.stream far.prn > /dev/null && cmp -s far.stream reference.stream ||
  fail "plot through the proxy: not the whole job"
grep -q "^asked Tavrin Print Status" wm.txt || fail "plot through the proxy: no status window was asked for"

# The window manager goes: windows are mapped at once from now on.
kill $wm
wait $wm 2> /dev/null
wm=''

# A link slow to begin with (1 s each way for the first 8 s of a
# connection): the server's answers to the opening of the display take longer
# than 5 s in all, but it is heard all along, and the plot shows its window.
python3 "$here/slow_display_proxy.py" $number 0.05 280 1.0 8 > late.txt &
late=$!
for i in $(seq 1 100); do [ -s late.txt ] && break; sleep 0.1; done
began=$(now)
DISPLAY=127.0.0.1:$(cat late.txt) run 150 plot e --config a4.cfg --test-sheet --to late.prn
ended
echo "plot with its status window on a display slow to begin with: $(since "$began") s"
[ "$status" -eq 0 ] || fail "plot on a display slow to begin with: exit status $status"
nothing_lost "plot on a display slow to begin with"
"$zjob" -o late.stream late.prn > /dev/null && cmp -s late.stream reference.stream ||
  fail "plot on a display slow to begin with: not the whole job"
kill $late

# The server stops (SIGSTOP, for 8 s) while zplot configure waits for the
# window manager to map the dialog: it did not answer for 5 s, the display is
# lost, and the dialog ends as cancelled.
cp dialog.cfg before.cfg
start_wm
DISPLAY=$display run 60 configure e dialog.cfg
for i in $(seq 1 300); do grep -q "^asked Custom Properties" wm.txt && break; sleep 0.05; done
grep -q "^asked Custom Properties" wm.txt || fail "a stopped server: the dialog was not asked for"
kill -STOP $xvfb
began=$(now)
for i in $(seq 1 80); do kill -0 $run 2> /dev/null || break; sleep 0.1; done
kill -CONT $xvfb
ended
echo "a server stopped while the window manager is awaited: zplot configure ended after $(since "$began") s"
[ "$status" -eq 0 ] || fail "a stopped server: exit status $status"
said "a stopped server" "^zplot: the display $display was lost (it did not answer for 5 s)"
said "a stopped server" "the dialog was cancelled: dialog.cfg is unchanged"
cmp -s dialog.cfg before.cfg || fail "a stopped server: the file changed"

[ "$failures" -eq 0 ] && echo "slow display test passed"
