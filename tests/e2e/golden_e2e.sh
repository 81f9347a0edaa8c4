#!/bin/sh
# The whole show, captured offline in one run, against the golden frames in tests/golden/
# (one run, so state one scene leaves behind shows in the next). Offline every frame
# performs all the steps due, so the frames are the pictures the show draws at any rate.
# Usage: golden_e2e.sh check|update ZAVUDOZE GOLDEN_COMPARE GOLDEN_DIR. Runs from the build
# folder (where datas/ is); the frames that differ are left in golden-frames/.
set -u
mode=$1
show=$2
compare=$3
golden=$4
out=$PWD/golden-frames
rm -rf "$out"
mkdir -p "$out"
last=$(awk '!/^#/ && NF { if ($1 > m) m = $1 } END { print m }' "$golden/frames.txt")
to=$(( last / 5 + 1 ))
env -u DISPLAY "$show" --capture "$out/capture" --fps 5 --to "$to" --width 320 --height 240 \
    > /dev/null 2> "$out/capture.log" ||
    { echo "FAIL: the capture failed"; tail -20 "$out/capture.log"; exit 1; }
if [ "$mode" = update ]; then
    "$compare" update "$out/capture" "$golden" || exit 1
else
    "$compare" check "$out/capture" "$golden" "$out" || exit 1
fi
rm -rf "$out"
