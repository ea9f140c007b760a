#!/bin/sh
# zplot plot keeps to --threads: an RGB image placed over an A4 sheet in
# 32-bit colour (a page raster of 2 MiB blocks), with a preview, where the
# temporary folder holds a large command stream and packet file of an earlier
# job (which the job replaces), plotted with the threads counted by a
# preloaded library. With one thread: the main thread, the job's read-ahead
# (once for the packet file, once to send it) and the thread that syncs the
# job's files while the main thread waits on the cancel, at most three at
# once. With N = 2: besides N threads that compute, the image's reader, the
# read-ahead and the platform's helper (N + 2 at once); over the job the main
# thread, one worker and the reader for the image, the helper, N row workers,
# two read-aheads, one preview maker and the syncing thread: 10.
# Arguments: zplot, the counting library, a scratch folder.
set -u
zplot=$1 counter=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir/tmp" && cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2410 resolution=1 res_color_mem=1 \
  custom.VrixID=257 > /dev/null || fail "zplot config"
# The image to place: the test sheet rendered as an RGB PNG.
"$zplot" render e --config a4.cfg --test-sheet -o image.png --preview-dpi 72 > /dev/null || fail "no image to place"

private="$dir/tmp/zr-$(id -u)"
for threads in 1 2; do
  # The earlier job's files, 64 MiB each (sparse).
  rm -rf "$private" && mkdir -m 700 "$private" && truncate -s 64M "$private/Zypr.dat" "$private/QMTX.dat" ||
    fail "no earlier job's files"
  TMPDIR="$dir/tmp" LD_PRELOAD="$counter" ZR_THREAD_COUNT_FILE="$dir/count$threads.txt" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$zplot" plot e --config a4.cfg --threads $threads --to job$threads.prn --preview job$threads.png --fit image.png \
    > plot$threads.out 2>&1 || { cat plot$threads.out; fail "plot with $threads threads"; }
  grep -q "dots at 600 dpi" plot$threads.out || fail "not the sheet meant: $(cat plot$threads.out)"
  read -r word1 started word2 most < "count$threads.txt" && [ "$word1 $word2" = "threads most" ] ||
    fail "no count of the threads"
  echo "--threads $threads: $started threads, at most $most at once"
  case $threads in
    1) [ "$most" -le 3 ] && [ "$started" -le 4 ] || fail "--threads 1 had $started threads, $most at once" ;;
    2) [ "$most" -le 4 ] && [ "$started" -le 10 ] || fail "--threads 2 had $started threads, $most at once" ;;
  esac
done
cmp -s job1.png job2.png || fail "the previews differ"
echo "thread count test passed"
