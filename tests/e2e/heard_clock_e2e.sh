#!/bin/sh
# The heard clock on a real sound server. Starts a private PulseAudio server with a null
# sink, plays the show into it under X with --clock-log, records the sink's monitor with the
# arrival time of every chunk, and checks that the clock log's music time is the music the
# recording heard at that instant (median within 5 ms over 10 s of music).
# Usage: heard_clock_e2e.sh ZAVUDOZE HEARD_CLOCK_PROBE   (from the build folder)
set -u
show=$1
probe=$2
from=4
to=14
tolerance_ms=${HEARD_CLOCK_TOLERANCE_MS:-5}

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: needs an X display (run under xvfb-run)"
    exit 77
fi
# A clock log that cannot be written stops the show before its window opens.
out=$("$show" --no-dialog --windowed --clock-log /nonexistent-dir/clock.csv 2>&1)
status=$?
if [ $status -ne 2 ] || ! echo "$out" | grep -q "/nonexistent-dir/clock.csv"; then
    echo "FAIL: an unwritable clock log gave status $status and: $out"
    exit 1
fi

for tool in pulseaudio pactl parec; do
    if ! command -v $tool > /dev/null; then
        echo "SKIP: $tool is not installed, so no sound server can start (scripts/deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
chmod 700 "$work"
sink=zavudoze_e2e_$$
pa_pid=""
parec_pid=""
probe_pid=""
show_pid=""
stop_pid() {
    [ -n "$1" ] || return 0
    kill "$1" 2> /dev/null
    i=0
    while kill -0 "$1" 2> /dev/null && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    kill -9 "$1" 2> /dev/null
}
# One after the other: the show and the recorder leave before their server does.
stop_all() {
    for pid in $show_pid $parec_pid $probe_pid $pa_pid; do
        stop_pid "$pid"
    done
    show_pid=""
    parec_pid=""
    probe_pid=""
    pa_pid=""
}
last_row() { tail -n 1 "$work/clock.csv"; }
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# A server of our own: its runtime directory and configuration stay in $work.
export XDG_RUNTIME_DIR="$work" HOME="$work" PULSE_SINK="$sink"
unset PULSE_SERVER
# OpenAL's PulseAudio backend; HEARD_CLOCK_DRIVERS=alsa measures its ALSA backend instead
# (through ALSA's PulseAudio plugin, into the same sink).
export ALSOFT_DRIVERS="${HEARD_CLOCK_DRIVERS:-pulse}"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-null-sink sink_name=$sink rate=44100" \
    --load=module-native-protocol-unix > "$work/pulseaudio.log" 2>&1 &
pa_pid=$!
i=0
until pactl info > /dev/null 2>&1; do
    sleep 0.2
    i=$((i + 1))
    if [ $i -ge 50 ] || ! kill -0 $pa_pid 2> /dev/null; then
        echo "SKIP: pulseaudio could not start:"
        tail -n 5 "$work/pulseaudio.log"
        exit 77
    fi
done
pactl set-default-sink "$sink"

# The recorder runs above everything else where it may (a starved recorder would time the
# recording late), as a desktop's sound server runs above its applications.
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
# Until the recorder has the monitor's first bytes (the null sink plays silence until then).
i=0
until [ -s "$work/rec.raw" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "FAIL: nothing recorded from $sink.monitor"; exit 1; }
    sleep 0.1
done

"$show" --no-dialog --windowed --clock-log "$work/clock.csv" > "$work/show.out" \
    2> "$work/show.log" &
show_pid=$!
# Until the clock log has passed the measured stretch (the preparation comes first).
i=0
while :; do
    last=$(tail -n 1 "$work/clock.csv" 2> /dev/null | cut -d, -f2)
    if [ -n "$last" ] && awk -v t="$last" -v end=$to 'BEGIN { exit !(t + 0 > end + 1.5) }'; then
        break
    fi
    i=$((i + 1))
    if [ $i -ge 900 ] || ! kill -0 $show_pid 2> /dev/null; then
        echo "FAIL: the show did not play $((to + 2)) s of music"
        cat "$work/show.log"
        exit 1
    fi
    sleep 0.2
done
sink_input=$(pactl list sink-inputs 2> /dev/null | grep -iE 'latency|application.name' | tr -s ' \t' ' ')
stop_pid $parec_pid
stop_pid $probe_pid
parec_pid=""
probe_pid=""

# The server goes away under the show: the music goes on silently from where it was heard
# (it neither stands still nor runs to its end).
stop_pid $pa_pid
pa_pid=""
# Until the show has noticed and its silent output plays (the clock moved past the point
# it went on from).
moving_again() {
    went_on=$(sed -n 's/.*playing silently from \([0-9.]*\) s.*/\1/p' "$work/show.log")
    [ -n "$went_on" ] && last_row | awk -F, -v t="$went_on" '{ exit !($2 > t + 0.1) }'
}
i=0
until moving_again; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "FAIL: no silent output after the server went away"; exit 1; }
    sleep 0.1
done
before=$(last_row)
sleep 2 # the span measured: the rows give its wall and music seconds
after=$(last_row)
stop_pid $show_pid
show_pid=""
sed -n '/audio:/p' "$work/show.log"
echo "sink input:$sink_input"
echo "$before $after" | tr ',' ' ' | awk '{ wall = $3 - $1; music = $4 - $2;
    printf "after the server stopped: %.2f s of music in %.2f s\n", music, wall;
    exit !(wall > 1.5 && music > wall - 0.2 && music < wall + 0.2) }' || {
    echo "FAIL: the music clock did not go on in real time without the server"
    exit 1
}
grep -q "sound output went away" "$work/show.log" || {
    echo "FAIL: no notice that the sound output went away"
    exit 1
}

"$probe" check datas/Raz_udiv00ev_-_zavudoze.ogg "$work/rec.raw" "$work/arrivals.txt" \
    "$work/clock.csv" $from $to $tolerance_ms
status=$?
if [ $status -ne 0 ]; then
    kept=Testing/heard_clock_failure
    mkdir -p "$kept" && cp "$work/clock.csv" "$work/arrivals.txt" "$work/rec.raw" \
        "$work/show.log" "$kept/" 2> /dev/null
    echo "FAIL: the clock log is not the music heard (within $tolerance_ms ms); its files are in $kept"
    exit 1
fi
echo "ok: the heard clock is within $tolerance_ms ms of the music heard"
