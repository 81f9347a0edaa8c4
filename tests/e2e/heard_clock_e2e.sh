#!/bin/sh
# The heard clock on a real sound server. Starts a private PulseAudio server with a null
# sink, plays the show into it under X with --clock-log, records the sink's monitor with the
# arrival time of every chunk, and checks that the clock log's music time is the music the
# recording heard at that instant (median within 5 ms over 10 s of music).
# Usage: heard_clock_e2e.sh ZAVUDOZE HEARD_CLOCK_PROBE [seek]   (from the build folder)
# HEARD_CLOCK_ATTEMPTS=N plays the case up to N times while the recording is unusable (too
# few seconds of it match the music at all: the sound path lost audio). A clock that is off
# is never played again.
# With "seek": seeks with the keys while the show plays, and checks that what the recording
# heard after each is the music sought (not the music the show says it went to).
set -u
# With HEARD_CLOCK_PRIORITY=N (a nice value) the case runs in a session of its own whose
# scheduling group is set to N where the system permits: under autogroup scheduling a nice
# value ranks a process only within its session, and on a loaded machine the other sessions
# starve the sound server and the player's mixing thread (wine's) whatever their nice.
if [ -n "${HEARD_CLOCK_PRIORITY:-}" ] && [ -z "${HEARD_CLOCK_OWN_SESSION:-}" ] &&
    command -v setsid > /dev/null; then
    HEARD_CLOCK_OWN_SESSION=1 exec setsid -w "$0" "$@"
fi
if [ -n "${HEARD_CLOCK_OWN_SESSION:-}" ]; then
    echo "$HEARD_CLOCK_PRIORITY" > /proc/self/autogroup 2> /dev/null ||
        echo "note: the scheduling group stays as it was"
fi
show=$1
probe=$2
case_name=${3:-clock}
from=4
to=14
tolerance_ms=${HEARD_CLOCK_TOLERANCE_MS:-5}
# The Linux clock the show's clock log counts in: "raw" for a show under wine, whose
# QueryPerformanceCounter reads CLOCK_MONOTONIC_RAW.
stamps=${HEARD_CLOCK_STAMPS:-monotonic}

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
. "$(dirname "$0")/private_pulse.sh"
. "$(dirname "$0")/clock_log.sh"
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
last_row() { clock_row "$work/clock.csv"; }
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# OpenAL's PulseAudio backend; HEARD_CLOCK_DRIVERS=alsa measures its ALSA backend instead
# (through ALSA's PulseAudio plugin, into the same sink).
export ALSOFT_DRIVERS="${HEARD_CLOCK_DRIVERS:-pulse}"
# A server of our own: its runtime directory and configuration stay in $work.
start_private_pulse

# The recorder runs above everything else where it may (a starved recorder would time the
# recording late), as a desktop's sound server runs above its applications.
above=""
if nice -n -10 true 2> /dev/null; then
    above="nice -n -10"
fi
mkfifo "$work/pcm"
$above "$probe" record "$work/rec.raw" "$work/arrivals.txt" "$stamps" < "$work/pcm" &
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

if [ "$case_name" = seek ]; then
    # Right (5 s on) a little after the start, then F1 (back to 8.184 s): each time, 1.5 s
    # later, the sound recorded must be the music at the time sought plus the seconds since.
    "$show" --no-dialog --windowed --start 20 --clock-log "$work/clock.csv" > "$work/show.out" \
        2> "$work/show.log" &
    show_pid=$!
    # Waits until the clock log's last music time t makes the awk condition $1 true.
    clock_until() {
        i=0
        until last=$(clock_music "$work/clock.csv") && [ -n "$last" ] &&
            awk -v t="$last" "BEGIN { if (t !~ /^[0-9.]+\$/) exit 1; t += 0; exit !($1) }"; do
            i=$((i + 1))
            if [ $i -ge 900 ] || ! kill -0 $show_pid 2> /dev/null; then
                echo "FAIL: the show's clock never came to $1"
                cat "$work/show.log"
                exit 1
            fi
            sleep 0.1
        done
    }
    clock_until "t > 22"
    win=$(xwininfo -root -children 2> /dev/null | grep -F '.zAVUDOZE ***' | awk '{print $1}' | head -n 1)
    [ -n "$win" ] || { echo "FAIL: no show window"; exit 1; }
    # Each seek is found afterwards in the clock log, a jump against the wall clock.
    xdotool key --window "$win" Right
    sleep 3
    xdotool key --window "$win" F1
    sleep 3
    stop_all
    "$probe" seeks datas/Raz_udiv00ev_-_zavudoze.ogg "$work/rec.raw" "$work/arrivals.txt" \
        "$work/clock.csv" 1.5 10 2 || {
        kept=Testing/heard_seek_failure
        mkdir -p "$kept" && cp "$work/clock.csv" "$work/arrivals.txt" "$work/rec.raw" \
            "$work/show.log" "$kept/" 2> /dev/null
        echo "FAIL: the sound after a seek is not the music sought; the files are in $kept"
        exit 1
    }
    echo "ok: after each seek the sound heard is the music sought"
    exit 0
fi

"$show" --no-dialog --windowed --clock-log "$work/clock.csv" > "$work/show.out" \
    2> "$work/show.log" &
show_pid=$!
# Until the clock log has passed the measured stretch (the preparation comes first).
i=0
while :; do
    last=$(clock_music "$work/clock.csv")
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
    "$work/clock.csv" $from $to $tolerance_ms 2> "$work/probe.err"
status=$?
cat "$work/probe.err" >&2
attempt=${HEARD_CLOCK_ATTEMPT:-1}
if [ $status -ne 0 ] && [ "$attempt" -lt "${HEARD_CLOCK_ATTEMPTS:-1}" ] &&
    grep -q "does not match the music" "$work/probe.err"; then
    echo "note: attempt $attempt: the recording is unusable; playing the case again"
    stop_all
    rm -rf "$work"
    HEARD_CLOCK_ATTEMPT=$((attempt + 1)) exec "$0" "$@"
fi
if [ $status -ne 0 ]; then
    kept=Testing/heard_clock_failure
    mkdir -p "$kept" && cp "$work/clock.csv" "$work/arrivals.txt" "$work/rec.raw" \
        "$work/show.log" "$kept/" 2> /dev/null
    echo "FAIL: the clock log is not the music heard (within $tolerance_ms ms); its files are in $kept"
    exit 1
fi
echo "ok: the heard clock is within $tolerance_ms ms of the music heard"
