#!/bin/sh
# The page's music clock against its sound: plays the live show in Chromium with a window
# (under X) into a private PulseAudio server's null sink, records the sink's monitor with the
# arrival time of every chunk, and compares the page's clock log with the music recorded
# (median and 5-95 % of picture - heard), then lists the dropouts: where the recording is
# not the music the native program decodes (silence, noise, or a jump).
# Usage: heard_clock_web.sh BUILD_DIR PAGE_DIR OUT_DIR [SECONDS [run_heard_clock.cjs options]]
# Fails when the median is beyond HEARD_CLOCK_TOLERANCE_MS (default 15); dropouts are
# counted, not judged (they follow the machine's load). Exit 77 when Chromium, PulseAudio,
# X or playwright-core is missing, or when the page drew fewer than 5 frames a second (a
# machine too busy to judge the clock on).
set -u
build=$1
page_dir=$2
out=$3
seconds=${4:-60}
[ $# -ge 4 ] && shift 4 || shift $#
tolerance_ms=${HEARD_CLOCK_TOLERANCE_MS:-15}
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/tests/heard_clock_probe
music=$build/datas/Raz_udiv00ev_-_zavudoze.ogg

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: needs an X display (run under xvfb-run)"
    exit 77
fi
for tool in pulseaudio pactl parec node "${CHROMIUM:-chromium}"; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
if ! node -e 'require("playwright-core")' 2> /dev/null; then
    echo "SKIP: playwright-core is not on NODE_PATH (make web-node)"
    exit 77
fi
for f in "$probe" "$music" "$page_dir/zavudoze.js"; do
    [ -e "$f" ] || { echo "FAIL: $f is missing (make build web)"; exit 1; }
done
mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)

work=$(mktemp -d)
chmod 700 "$work"
sink=zavudoze_web_$$
pa_pid=""
parec_pid=""
probe_pid=""
. "$here/../../e2e/private_pulse.sh"
stop_all() {
    for pid in $parec_pid $probe_pid $pa_pid; do
        stop_pid "$pid"
    done
    parec_pid=""
    probe_pid=""
    pa_pid=""
}
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

start_private_pulse

# The recorder above everything else where it may, as a desktop's sound server runs.
above=""
if nice -n -10 true 2> /dev/null; then
    above="nice -n -10"
fi
mkfifo "$work/pcm"
$above "$probe" record "$work/rec.raw" "$work/arrivals.txt" < "$work/pcm" &
probe_pid=$!
$above parec -d "$sink.monitor" --raw --format=s16le --channels=1 --rate=44100 --latency-msec=2 \
    > "$work/pcm" &
parec_pid=$!
i=0
until [ -s "$work/rec.raw" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "FAIL: nothing recorded from $sink.monitor"; exit 1; }
    sleep 0.1
done

echo "load before the play: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min), $(nproc) cores"
node "$here/run_heard_clock.cjs" "$page_dir" "$out" --seconds "$seconds" "$@" > "$work/page.out"
status=$?
cat "$work/page.out"
echo "load after the play: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_pid $parec_pid
stop_pid $probe_pid
parec_pid=""
probe_pid=""
[ $status -ne 77 ] || exit 77
[ $status -eq 0 ] || { echo "FAIL: the page did not play"; exit 1; }
# Frames a second the page drew: the clock corrects itself by at most 1 ms a frame, so below
# 5 it needs seconds to follow the sound after a dropout; only a machine far too busy for
# the page (it draws about 20 on two idle cores) draws that few.
rate=$(sed -n 's/^page: [0-9]* frames logged (\([0-9.]*\) a second).*/\1/p' "$work/page.out")
cp "$work/rec.raw" "$work/arrivals.txt" "$out/"

# The first seconds are the start-up (the clock holds until the sound is heard), the last
# may be cut by the browser closing.
to=$(awk -F, 'NR > 1 { t = $2 } END { printf "%d", t - 2 }' "$out/clock.csv")
"$probe" check "$music" "$out/rec.raw" "$out/arrivals.txt" "$out/clock.csv" 3 "$to" \
    "$tolerance_ms"
clock_status=$?
"$probe" dropouts "$music" "$out/rec.raw" "$out/arrivals.txt" "$out/clock.csv" 1
dropouts_status=$?
if [ $clock_status -ne 0 ] || [ $dropouts_status -ne 0 ]; then
    if awk -v r="${rate:-0}" 'BEGIN { exit !(r < 5) }'; then
        echo "SKIP: the page drew ${rate:-?} frames a second: too busy a machine to judge its clock (files in $out)"
        exit 77
    fi
    [ $dropouts_status -eq 0 ] || echo "FAIL: the recording could not be followed against the music"
    [ $clock_status -eq 0 ] ||
        echo "FAIL: the page's music clock is not within $tolerance_ms ms of the music heard (median); files in $out"
    exit 1
fi
echo "ok: the page's music clock is within $tolerance_ms ms of the music heard (median)"
