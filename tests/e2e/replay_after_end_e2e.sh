#!/bin/sh
# After the music has played out, Space, Home, Space plays it again from the start: the
# clock moves on from 0 and a recording of the sound server's output has sound again.
# Plays into a private PulseAudio server with a null sink (private_pulse.sh).
# Usage: replay_after_end_e2e.sh ZAVUDOZE   (from the build folder, under X)
set -u
show=$1

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: needs an X display (run under xvfb-run)"
    exit 77
fi
for tool in pulseaudio pactl parec xdotool; do
    if ! command -v $tool > /dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
chmod 700 "$work"
sink=zavudoze_replay_$$
pa_pid=""
parec_pid=""
show_pid=""
. "$(dirname "$0")/private_pulse.sh"
. "$(dirname "$0")/clock_log.sh"
stop_all() {
    for pid in $show_pid $parec_pid $pa_pid; do
        stop_pid "$pid"
    done
    show_pid=""
    parec_pid=""
    pa_pid=""
}
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() {
    echo "FAIL: $*"
    grep -v "Rotation matrix\|^Chunk\|^$" "$work/show.log" | tail -15
    exit 1
}
music_now() { clock_music "$work/clock.csv"; }
# Waits (at most $2 tenths of a second) until the music clock satisfies the awk test $1 on t.
wait_music() {
    i=0
    until t=$(music_now) && [ -n "$t" ] && awk -v t="$t" "BEGIN { exit !($1) }"; do
        sleep 0.1
        i=$((i + 1))
        [ $i -lt "$2" ] || return 1
    done
}
wait_log() {
    i=0
    until grep -q "$1" "$work/show.log" 2> /dev/null; do
        sleep 0.1
        i=$((i + 1))
        [ $i -lt "$2" ] || return 1
    done
}

export ALSOFT_DRIVERS=pulse
start_private_pulse

# From the end of the music, 3 s back: it plays out, and the clock stands at the end.
"$show" --no-dialog --windowed --start 100000 --clock-log "$work/clock.csv" \
    > /dev/null 2> "$work/show.log" &
show_pid=$!
wait_log "show: first frame" 900 || fail "no first frame"
win=$(xwininfo -root -children 2> /dev/null | grep -F '.zAVUDOZE ***' | awk '{print $1}' | head -n 1)
[ -n "$win" ] || fail "no show window"
wait_music "t > 100" 100 || fail "the music clock did not start at the end"
end=$(music_now)
xdotool key --window "$win" Left
wait_music "t < $end - 4" 100 || fail "Left did not move the music back"
wait_music "t >= $end" 150 || fail "the music did not play out"
sleep 1 # what is still on its way out of the server

parec -d "$sink.monitor" --raw --format=s16le --channels=1 --rate=44100 > "$work/rec.raw" &
parec_pid=$!
sleep 1 # a second of the silence after the end
xdotool key --window "$win" space
wait_log "show: paused" 100 || fail "Space did not pause"
xdotool key --window "$win" Home
wait_log "show: music .* -> 0.000 s" 100 || fail "Home did not seek to 0"
xdotool key --window "$win" space
wait_log "show: resumed" 100 || fail "Space did not resume"
wait_music "t > 1.5 && t < 10" 100 || fail "the clock did not run on from 0 (at $(music_now) s)"
sleep 0.5
stop_pid $parec_pid
parec_pid=""
xdotool key --window "$win" Escape
i=0
while kill -0 "$show_pid" 2> /dev/null && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
show_pid=""

# The recording: silent for its first half second (the music had ended), sound after.
python3 - "$work/rec.raw" << 'PY' || fail "no sound after Space, Home, Space"
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
rate = 44100
first = samples[: rate // 2]
later = samples[rate // 2:]
def loudest(s):
    return max((abs(v) for v in s), default=0)
print("recorded %.2f s: loudest %d in the first half second, %d after" %
      (len(samples) / rate, loudest(first), loudest(later)))
sys.exit(0 if loudest(first) < 64 and loudest(later) > 2000 else 1)
PY
echo "ok: after the end, Space, Home, Space played the music again from 0"
