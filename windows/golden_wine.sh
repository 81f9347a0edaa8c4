#!/bin/sh
# The Windows program's whole show, captured offline under wine in one run, against the
# golden frames the Linux build keeps (tests/golden/), allowing CHANGED_PERCENT of a frame's
# pixels to change. Under wine the frames meet Linux's own 0.05 % with room to spare (0.009 %
# at worst, measured), since the hidden window draws into a framebuffer object with the
# 16-bit depth buffer Linux's off-screen surface has. Drawn into the hidden window's own
# depth buffer (deeper than the 16 bits asked for) they did not: where two surfaces nearly
# meet, the other precision decides otherwise which one is in front, and five frames moved
# 0.06 to 0.53 % of their pixels (mesh edges and crossings only, up to full scale there).
# Usage: golden_wine.sh SHOW GOLDEN_COMPARE GOLDEN_DIR CHANGED_PERCENT (from the build folder)
set -u
show=$1
compare=$2
golden=$3
changed=$4
out=$PWD/golden-frames
rm -rf "$out"
mkdir -p "$out"
last=$(awk '!/^#/ && NF { if ($1 > m) m = $1 } END { print m }' "$golden/frames.txt")
to=$(( last / 5 + 1 ))
"$show" --capture "$out/capture" --fps 5 --to "$to" --width 320 --height 240 \
    > /dev/null 2> "$out/capture.log" ||
    { echo "FAIL: the capture failed"; tail -20 "$out/capture.log"; exit 1; }
"$compare" check "$out/capture" "$golden" "$out" "$changed" || exit 1
rm -rf "$out"
