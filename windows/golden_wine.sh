#!/bin/sh
# The Windows program's whole show, captured offline under wine in one run, against the
# golden frames the Linux build keeps (tests/golden/), with wine's own tolerance: mingw-w64's
# maths library rounds the last bit of sines, cosines and powers differently from glibc's, so
# vertices move by a fraction of a pixel and a mesh's edge pixels flip between the mesh and
# what lies behind it (up to full scale, but on edges only). Those cover at most 0.6 % of a
# frame (measured); a wrong state, colour or texture moves whole surfaces. So a frame may
# have CHANGED_PERCENT of its pixels changed, against 0.05 % on Linux; the mean stays as strict.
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
