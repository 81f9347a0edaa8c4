#!/bin/sh
# `--capture FILE.mp4` on Windows, under wine, with the stand-in ffmpeg.exe the test build
# makes (windows/stand_in_ffmpeg.cpp) in place of a real one:
# - none on PATH: a plain message that ffmpeg.exe is needed, a failure status, no files;
# - the stand-in first on PATH (WINEPATH, which wine puts before its own PATH), writing into
#   a folder with a space: the arguments as ffmpeg reads them, every frame's bytes (the
#   same as the PNG capture of the same frames), the pipe closed, the encoder waited for
#   (it takes 1.5 s after its input ends), and the video under its name;
# - an encoder that fails after reading, and one that fails before reading: its status and
#   words reported, a failure status, nothing left behind.
# Each run has two minutes: a pipe left open would keep the encoder, and the show waiting
# for it, forever.
# Usage: video_wine.sh SHOW STAND_IN_DIR   (from the build folder; STAND_IN_DIR holds
# ffmpeg.exe)
# shellcheck disable=SC2086,SC2015 # $range is split on purpose; A && B || fail
set -u
show=$1
stand_in=$2
if ! command -v winepath > /dev/null; then
    echo "SKIP: winepath is not installed"
    exit 77
fi
[ -f "$stand_in/ffmpeg.exe" ] || { echo "FAIL: no $stand_in/ffmpeg.exe"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/with space"
mkdir -p "$out"
range="--from 100 --to 101 --fps 10 --width 160 --height 120"
frames=10
frame_bytes=$((160 * 120 * 3))
record="$work/record"
STAND_IN_FFMPEG_RECORD=$(winepath -w "$record")
export STAND_IN_FFMPEG_RECORD
unset WINEPATH STAND_IN_FFMPEG_EXIT STAND_IN_FFMPEG_READ STAND_IN_FFMPEG_DELAY_MS

leftovers() { ls -A "$out"; }
# True once the folder holds nothing but one.mp4: a file deleted while a handle to it is
# still open (the encoder's standard error, closed as wine ends that process) goes when
# the handle does, so it is given 5 s.
only_one_left() {
    i=0
    while [ -n "$(leftovers | grep -v '^one.mp4$')" ]; do
        [ $i -lt 50 ] || return 1
        sleep 0.1
        i=$((i + 1))
    done
}

# No ffmpeg.exe anywhere the show looks.
timeout 120 "$show" --capture "$out/none.mp4" $range > /dev/null 2> "$work/none.err"
status=$?
[ $status -ne 0 ] || { echo "FAIL: with no ffmpeg.exe the capture succeeded"; exit 1; }
grep -q "ffmpeg.exe" "$work/none.err" && grep -q "PATH" "$work/none.err" || {
    echo "FAIL: the message does not say that ffmpeg.exe is needed on PATH:"
    cat "$work/none.err"
    exit 1
}
[ -z "$(leftovers)" ] || { echo "FAIL: files left without ffmpeg.exe: $(leftovers)"; exit 1; }
[ ! -e "$record.args" ] || { echo "FAIL: something ran as ffmpeg.exe"; exit 1; }
echo "ok: without ffmpeg.exe: status $status, $(grep ffmpeg "$work/none.err" | head -n 1)"

WINEPATH=$(winepath -w "$stand_in")
export WINEPATH

# The stand-in, slow to finish.
env STAND_IN_FFMPEG_DELAY_MS=1500 timeout 120 "$show" --capture "$out/one.mp4" $range > /dev/null \
    2> "$work/one.err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: the capture through the stand-in gave status $status:"; tail -n 5 "$work/one.err"; exit 1; }
[ -f "$record.done" ] || { echo "FAIL: the show did not wait for the encoder to finish"; exit 1; }
[ "$(leftovers)" = "one.mp4" ] || { echo "FAIL: the folder holds: $(leftovers)"; exit 1; }
grep -q "^stand-in video of" "$out/one.mp4" || { echo "FAIL: one.mp4 is not the encoder's output"; exit 1; }
bytes=$(wc -c < "$record.stdin")
[ "$bytes" -eq $((frames * frame_bytes)) ] && [ "$(cat "$record.done")" -eq "$bytes" ] || {
    echo "FAIL: the encoder read $bytes bytes, not $frames frames of $frame_bytes"
    exit 1
}
# The arguments, each as the encoder's C library split them.
args=$(tr '\n' ' ' < "$record.args")
for want in "-f rawvideo " "-pix_fmt rgb24 " "-video_size 160x120 " "-framerate 10.000000 " \
    "-i pipe:0 " "-t 1.000000 " "-c:v libx264 " "-f mp4 "; do
    case "$args" in
    *" $want"* | "$want"*) ;;
    *) echo "FAIL: the arguments lack \"$want\": $args"; exit 1 ;;
    esac
done
partial=$(tail -n 1 "$record.args")
[ "$partial" = "$(winepath -w "$out/one.mp4").partial" ] ||
    [ "$partial" = "$out/one.mp4.partial" ] || {
    echo "FAIL: the encoder was told to write $partial"
    exit 1
}
# The second input is the music.
music=$(awk 'prev == "-i" { n++; if (n == 2) { print; exit } } { prev = $0 }' "$record.args")
[ -n "$music" ] && [ -f "$(winepath -u -- "$music")" ] ||
    { echo "FAIL: the music argument \"$music\" is no file"; exit 1; }
grep -qx -- "-ss" "$record.args" && sed -n '/^-ss$/{n;p;q}' "$record.args" | grep -qx "100.000000" ||
    { echo "FAIL: the music does not start at 100 s: $args"; exit 1; }
# The frames are those the PNG capture draws, top row first.
timeout 120 "$show" --capture "$work/png" $range > /dev/null 2> "$work/png.err" ||
    { echo "FAIL: the PNG capture failed"; tail -n 5 "$work/png.err"; exit 1; }
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "SKIP: ImageMagick's convert is not installed"; exit 77; }
i=0
for png in $(ls "$work/png"/*.png | sort); do
    "$convert" "$png" -depth 8 rgb:- > "$work/frame.rgb"
    dd if="$record.stdin" bs=$frame_bytes skip=$i count=1 status=none | cmp -s - "$work/frame.rgb" || {
        echo "FAIL: frame $i sent to the encoder differs from $(basename "$png")"
        exit 1
    }
    i=$((i + 1))
done
[ $i -eq $frames ] || { echo "FAIL: the PNG capture made $i frames, not $frames"; exit 1; }
echo "ok: through the stand-in: $bytes bytes ($frames frames, the PNG capture's), waited for," \
    "one.mp4 named; arguments: $args"

# An encoder that fails after its input, then one that fails without reading any.
rm -f "$record".*
env STAND_IN_FFMPEG_EXIT=3 timeout 120 "$show" --capture "$out/two.mp4" $range > /dev/null 2> "$work/two.err"
status=$?
[ $status -ne 0 ] || { echo "FAIL: a failed encoder reported success"; exit 1; }
grep -q "exit status 3" "$work/two.err" && grep -q "encoder exploded" "$work/two.err" || {
    echo "FAIL: the encoder's failure is not reported:"
    cat "$work/two.err"
    exit 1
}
only_one_left || { echo "FAIL: files left: $(leftovers)"; exit 1; }
env STAND_IN_FFMPEG_READ=0 STAND_IN_FFMPEG_EXIT=4 timeout 120 "$show" --capture "$out/three.mp4" $range \
    > /dev/null 2> "$work/three.err"
status=$?
[ $status -ne 0 ] || { echo "FAIL: an encoder that read nothing reported success"; exit 1; }
grep -q "exit status 4" "$work/three.err" && grep -q "gave up before reading" "$work/three.err" || {
    echo "FAIL: the early failure is not reported:"
    cat "$work/three.err"
    exit 1
}
only_one_left || { echo "FAIL: files left: $(leftovers)"; exit 1; }
echo "ok: failing encoders: their status and words reported, nothing left"
