# Sourced by the end-to-end cases that play into a sound server of their own: a private
# PulseAudio server with one null sink, its runtime folder and configuration in $work.
# The caller sets work (a folder only it can enter), sink and pa_pid="" first.

# stop_pid PID: asks it to end, waits up to 5 s, then kills it.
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

# start_private_pulse: the server, its null sink as the default; SKIP (77) when it cannot
# start. ALSOFT_DRIVERS is the caller's.
start_private_pulse() {
    export XDG_RUNTIME_DIR="$work" HOME="$work" PULSE_SINK="$sink"
    unset PULSE_SERVER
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
}
