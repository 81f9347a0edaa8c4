#!/bin/sh
# End-to-end checks of the running show. Usage: show_e2e.sh CASE ZAVUDOZE CLOSE_TOOL
# Runs from the build folder (where datas/ is). X cases need DISPLAY (xvfb-run).
set -u
case_name=$1
show=$2
close_tool=${3:-}
# Sound goes to OpenAL's null output: the machine's own device is never opened.
export ALSOFT_DRIVERS=null

need_x() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "needs an X display (run under xvfb-run)"
        exit 77
    fi
}

. "$(dirname "$0")/own_window.sh"

# Waits (at most 30 s) for the show's window named $1 (see own_window), prints its id.
# (xwininfo, because xdotool's name search misses some windows.)
find_window() {
    i=0
    while [ $i -lt 150 ]; do
        id=$(own_window "$pid" "$1")
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.2
        i=$((i + 1))
    done
}

# Waits for the process to end (at most $2 seconds); sets $status (or "timeout").
wait_status() {
    i=0
    while kill -0 "$1" 2>/dev/null && [ $i -lt $(($2 * 10)) ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$1" 2>/dev/null; then
        kill -9 "$1"
        status=timeout
        return
    fi
    wait "$1"
    status=$?
}

# Waits until the show has drawn its first frame (its log says so), at most 90 s: from then
# on its loop reads the window's events.
wait_prepared() {
    i=0
    until grep -q "show: first frame" "$1" 2>/dev/null; do
        sleep 0.2
        i=$((i + 1))
        [ $i -lt 450 ] || { echo "FAIL: the show never drew a frame"; cat "$1"; exit 1; }
    done
}

# Gives the window the keyboard focus and waits until it has it; keys typed afterwards
# (xdotool key, without --window) go to the widget focused in it.
focus() {
    xdotool windowfocus --sync "$1" ||
        { echo "FAIL: window $1 never took the keyboard focus"; exit 1; }
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Fails the case: says whether the show was still running or how it had ended, with its log.
give_up() {
    echo "FAIL: $1"
    if kill -0 $pid 2>/dev/null; then
        kill $pid
        echo "(the show was still running)"
    else
        wait $pid
        echo "(the show had ended with status $?)"
    fi
    cat "$log"
    exit 1
}

# Starts the show with its dialog; sets $pid and $win. A show that ended before its dialog
# ever showed is started once more (one CI run lost one that way, cause unknown; what the
# first said is kept in dialog-first-attempt.log beside the tests).
start_dialog() {
    for attempt in 1 2; do
        "$show" 2> "$log" &
        pid=$!
        win=$(find_window 'zavudoze settings')
        [ -n "$win" ] && return
        [ $attempt = 1 ] && ! kill -0 $pid 2>/dev/null || give_up "no dialog"
        wait $pid
        { echo "$case_name: the show ended with status $? before its dialog showed"; cat "$log"; } |
            tee -a dialog-first-attempt.log
    done
}

expect() {
    if [ "$2" != "$1" ]; then
        echo "FAIL: $case_name: expected exit status $1, got $2"
        exit 1
    fi
    echo "ok: $case_name: exit status $2"
}

case $case_name in
escape)
    need_x
    "$show" --no-dialog --windowed 2> "$log" &
    pid=$!
    win=$(find_window '.zAVUDOZE ***')
    [ -n "$win" ] || give_up "no show window"
    wait_prepared "$log"
    xdotool key --window "$win" Escape
    wait_status $pid 30
    expect 27 "$status"
    ;;
close)
    need_x
    "$show" --no-dialog --windowed 2> "$log" &
    pid=$!
    win=$(find_window '.zAVUDOZE ***')
    [ -n "$win" ] || give_up "no show window"
    wait_prepared "$log"
    "$close_tool" "$win"
    wait_status $pid 30
    expect 0 "$status"
    ;;
dialog-exit)
    need_x
    start_dialog
    focus "$win"
    xdotool key Escape
    wait_status $pid 10
    expect 0 "$status"
    # The show window never opened.
    ;;
dialog-run)
    need_x
    start_dialog
    # Clear "Fullscreen" from the keyboard (the focus starts on the first resolution; seven
    # Tabs pass the five resolutions and the two depths), then Run with Enter.
    focus "$win"
    xdotool key Tab Tab Tab Tab Tab Tab Tab space Return
    show_win=$(find_window '.zAVUDOZE ***')
    [ -n "$show_win" ] || give_up "Run opened no show window"
    wait_prepared "$log"
    # A window was asked for: no full-screen mode was looked for, so no question was asked.
    grep -q "Fullscreen Mode Is Not Supported" "$log" &&
        give_up "Fullscreen was still ticked"
    xdotool key --window "$show_win" Escape
    wait_status $pid 30
    expect 27 "$status"
    ;;
missing-music | missing-module | invalid-module)
    # The show must end by itself, status 4 (a failure), naming the file, before any frame.
    dir=$(mktemp -d)
    mkdir "$dir/datas"
    cp datas/Raz_udiv00ev_-_zavudoze.ogg datas/VOVEDEVA.XM "$dir/datas/"
    case $case_name in
    missing-music) rm "$dir/datas/Raz_udiv00ev_-_zavudoze.ogg"; file=Raz_udiv00ev_-_zavudoze.ogg ;;
    missing-module) rm "$dir/datas/VOVEDEVA.XM"; file=VOVEDEVA.XM ;;
    invalid-module) head -c 200 datas/VOVEDEVA.XM > "$dir/datas/VOVEDEVA.XM"; file=VOVEDEVA.XM ;;
    esac
    show_abs=$(cd "$(dirname "$show")" && pwd)/$(basename "$show")
    (cd "$dir" && SDL_VIDEODRIVER=offscreen timeout 60 "$show_abs" --no-dialog --windowed \
        > out.txt 2> err.txt)
    status=$?
    grep -q "$file" "$dir/err.txt" || { echo "FAIL: the show named no file"; cat "$dir/err.txt"; exit 1; }
    expect 4 "$status"
    # The offline renderer ends the same way, and writes no frame.
    (cd "$dir" && "$show_abs" --capture frames --from 0 --to 1 --fps 5 > cap_out.txt 2> cap_err.txt)
    cap=$?
    grep -q "$file" "$dir/cap_err.txt" || { echo "FAIL: no message naming $file"; cat "$dir/cap_err.txt"; exit 1; }
    if ls "$dir/frames"/*.png >/dev/null 2>&1; then
        echo "FAIL: frames were drawn"
        exit 1
    fi
    rm -rf "$dir"
    expect 4 "$cap"
    ;;
signal-int | signal-term)
    # Ctrl+C or kill while the show runs: the same shut-down as Escape, status 128 + signal.
    need_x
    "$show" --no-dialog --windowed 2> "$log" &
    pid=$!
    win=$(find_window '.zAVUDOZE ***')
    [ -n "$win" ] || give_up "no show window"
    wait_prepared "$log"
    i=0
    until grep -q "show: first frame" "$log"; do
        sleep 0.2
        i=$((i + 1))
        [ $i -lt 300 ] || give_up "no frame drawn"
    done
    case $case_name in
    signal-int) kill -INT $pid; want=130 ;;
    signal-term) kill -TERM $pid; want=143 ;;
    esac
    wait_status $pid 30
    grep -q "frames/s" "$log" || { echo "FAIL: the loop did not end in order"; cat "$log"; exit 1; }
    expect $want "$status"
    ;;
dialog-signal-int | dialog-signal-term)
    # Ctrl+C or kill while the settings dialog waits: the dialog goes at once and the show
    # ends before preparing anything, status 128 + signal.
    need_x
    start_dialog
    case $case_name in
    dialog-signal-int) sig=INT; want=130 ;;
    dialog-signal-term) sig=TERM; want=143 ;;
    esac
    sent=$(date +%s%N)
    kill -$sig $pid
    wait_status $pid 5
    took_ms=$((($(date +%s%N) - sent) / 1000000))
    echo "SIG$sig to the waiting dialog: status $status after $took_ms ms"
    [ "$took_ms" -lt 1000 ] || give_up "the dialog took $took_ms ms to end"
    grep -q "show: preparing" "$log" && { echo "FAIL: the show prepared"; cat "$log"; exit 1; }
    [ -z "$(own_window "$pid" '.zAVUDOZE ***')" ] || { echo "FAIL: a show window opened"; exit 1; }
    expect $want "$status"
    ;;
second-signal)
    # A second signal, whichever of the two, ends the process at once: held stopped while
    # SIGINT and SIGTERM both wait, it is killed by the second as soon as the first's handler
    # returns, so the orderly end (its frame count) is never reached.
    need_x
    "$show" --no-dialog --windowed 2> "$log" &
    pid=$!
    wait_prepared "$log"
    kill -STOP $pid
    kill -INT $pid
    kill -TERM $pid
    sent=$(date +%s%N)
    kill -CONT $pid
    wait_status $pid 5
    took_ms=$((($(date +%s%N) - sent) / 1000000))
    echo "SIGINT then SIGTERM: status $status after $took_ms ms"
    # In order, the first (SIGINT) would have ended it with 130 after its frame count; the
    # time is not judged, as a loaded machine may take a while to run the resumed process.
    grep -q "frames/s" "$log" && { echo "FAIL: the show ended in order, after the second signal"; cat "$log"; exit 1; }
    expect 143 "$status"
    ;;
worker-threads)
    # Every thread but the main one holds SIGINT and SIGTERM off (ours and the libraries':
    # the music's decode, the sound output's mixer, the rasteriser, the frame writer), so
    # the handler always runs where the dialog waits and the request is read.
    held=4002 # SigBlk bits of SIGINT (2) and SIGTERM (15)
    # Checks every thread of $1 now; prints how many were checked, fails on one that takes them.
    check_threads() {
        n=0
        for task in /proc/$1/task/*; do
            tid=${task##*/}
            blocked=$(sed -n 's/^SigBlk:\t*//p' "$task/status" 2>/dev/null) || continue
            [ -n "$blocked" ] || continue
            name=$(cat "$task/comm" 2>/dev/null)
            takes=$(( (0x$blocked & 0x$held) != 0x$held ))
            if [ "$tid" = "$1" ]; then
                [ $takes = 1 ] || { echo "FAIL: the main thread holds the signals off ($blocked)"; exit 1; }
            else
                [ $takes = 0 ] || { echo "FAIL: thread $tid ($name) takes SIGINT/SIGTERM (SigBlk $blocked)"; exit 1; }
                n=$((n + 1))
            fi
        done
        echo $n
    }
    need_x
    "$show" --no-dialog --windowed 2> "$log" &
    pid=$!
    wait_prepared "$log"
    sleep 1
    n=$(check_threads $pid) || { echo "$n"; kill $pid; exit 1; }
    [ "$n" -ge 2 ] || give_up "only $n worker threads seen in the running show"
    echo "show: $n worker threads, all holding the signals off:" \
        "$(cat /proc/$pid/task/*/comm | sort | uniq -c | tr -s ' \n' ' ')"
    kill -INT $pid
    wait_status $pid 30
    expect 130 "$status"
    # The capture's frame writer, sampled while it writes.
    dir=$(mktemp -d)
    env -u DISPLAY "$show" --capture "$dir/f" --from 20 --to 40 --fps 30 --width 160 \
        --height 120 > /dev/null 2> "$log" &
    pid=$!
    most=0
    while kill -0 $pid 2>/dev/null; do
        if [ -n "$(ls "$dir/f" 2>/dev/null | head -n 1)" ]; then
            n=$(check_threads $pid) || { echo "$n"; kill $pid; exit 1; }
            [ "${n:-0}" -gt $most ] && most=$n
        fi
        sleep 0.2
    done
    wait $pid || { echo "FAIL: the capture failed"; cat "$log"; exit 1; }
    rm -rf "$dir"
    [ $most -ge 1 ] || { echo "FAIL: no worker thread seen while capturing"; exit 1; }
    echo "ok: capture: up to $most worker threads, all holding the signals off"
    ;;
missing-mesh)
    # A mesh the show cannot read is named with the reason; the show goes on without it.
    # The capture range is shorter than one frame, which still writes that frame.
    dir=$(mktemp -d)
    mkdir "$dir/datas"
    for f in datas/*; do ln -s "$(pwd)/$f" "$dir/datas/"; done
    rm "$dir/datas/demo_flower1.asc"
    show_abs=$(cd "$(dirname "$show")" && pwd)/$(basename "$show")
    (cd "$dir" && "$show_abs" --capture frames --from 45 --to 45.01 --fps 30 --width 160 \
        --height 120 > out.txt 2> err.txt)
    status=$?
    grep -q "mesh: datas/demo_flower1.asc: cannot open: No such file or directory" \
        "$dir/err.txt" || { echo "FAIL: the mesh was not named"; cat "$dir/err.txt"; exit 1; }
    n=$(ls "$dir/frames" | wc -l)
    [ "$n" -eq 1 ] || { echo "FAIL: $n frames for a range shorter than one"; exit 1; }
    expect 0 "$status"
    # Without its mesh the flower scene draws the rest of its picture as before and leaves
    # the flower out: at 38 s (the cube grid, before the flower scene) the frames with and
    # without the mesh agree, at 47 s they differ in part of the picture only.
    (cd "$dir" && "$show_abs" --capture without --from 38 --to 48 --fps 1 --width 160 \
        --height 120 > /dev/null 2>&1) || { echo "FAIL: capture without the mesh"; exit 1; }
    "$show_abs" --capture "$dir/with" --from 38 --to 48 --fps 1 --width 160 --height 120 \
        > /dev/null 2>&1 || { echo "FAIL: capture with the mesh"; exit 1; }
    differing() { # pixels of frame $1 that differ by more than 3 %
        compare -metric AE -fuzz 3% "$dir/without/frame_00000$1.png" \
            "$dir/with/frame_00000$1.png" null: 2>&1 | awk '{ print int($1) }'
    }
    before=$(differing 0)
    during=$(differing 9)
    [ "$before" = 0 ] || { echo "FAIL: at 38 s $before pixels differ"; exit 1; }
    [ "$during" -gt 192 ] && [ "$during" -lt 7680 ] ||
        { echo "FAIL: at 47 s $during of 19200 pixels differ (the flower alone: 1 % to 40 %)"; exit 1; }
    echo "ok: without the mesh $during pixels differ at 47 s, none at 38 s"
    rm -rf "$dir"
    ;;
capture-deterministic)
    dir=$(mktemp -d)
    env -u DISPLAY "$show" --capture "$dir/a" --from 52 --to 52.1 --fps 30 --width 320 --height 240 || exit 1
    env -u DISPLAY "$show" --capture "$dir/b" --from 52 --to 52.1 --fps 30 --width 320 --height 240 || exit 1
    n=$(ls "$dir/a" | wc -l)
    [ "$n" -eq 3 ] || { echo "FAIL: $n frames, expected 3"; exit 1; }
    for f in "$dir/a"/*.png; do
        cmp "$f" "$dir/b/$(basename "$f")" || { echo "FAIL: $f differs"; exit 1; }
    done
    rm -rf "$dir"
    echo "ok: 3 frames, identical bytes, no X display"
    ;;
video)
    # One second to H.264 + AAC through ffmpeg; both streams one second long.
    command -v ffmpeg >/dev/null || { echo "FAIL: ffmpeg is not installed"; exit 1; }
    dir=$(mktemp -d)
    env -u DISPLAY "$show" --capture "$dir/one.mp4" --from 100 --to 101 --fps 24 \
        --width 320 --height 240 || { echo "FAIL: capture failed"; exit 1; }
    streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,duration \
        -of csv=p=0 "$dir/one.mp4")
    echo "$streams"
    echo "$streams" | grep -q "h264,video,1.0" || { echo "FAIL: no 1 s H.264 stream"; exit 1; }
    echo "$streams" | grep -q "aac,audio,1.0" || { echo "FAIL: no 1 s AAC stream"; exit 1; }
    [ "$(ls "$dir")" = "one.mp4" ] || { echo "FAIL: leftovers: $(ls "$dir")"; exit 1; }
    rm -rf "$dir"
    echo "ok: video with audio"
    ;;
video-deterministic)
    # The same command twice gives the same file, byte for byte, though the frames are
    # written on a second thread while the next ones render.
    command -v ffmpeg >/dev/null || { echo "FAIL: ffmpeg is not installed"; exit 1; }
    dir=$(mktemp -d)
    for name in a b; do
        env -u DISPLAY "$show" --capture "$dir/$name.mp4" --from 131 --to 133 --fps 30 \
            --width 320 --height 240 || { echo "FAIL: capture failed"; exit 1; }
    done
    cmp "$dir/a.mp4" "$dir/b.mp4" || { echo "FAIL: the two videos differ"; exit 1; }
    rm -rf "$dir"
    echo "ok: identical videos"
    ;;
benchmark)
    # Every row counts what it draws: a cross-fade draws two whole scenes into the 512 x 512
    # target (at least its area twice over, with the clears not counted) besides the
    # screen's 160 x 120; the report names its slowest row.
    dir=$(mktemp -d)
    env -u DISPLAY "$show" --benchmark --frames 2 --width 160 --height 120 \
        --json "$dir/b.json" > "$dir/out.txt" 2> "$dir/err.txt" || { echo "FAIL: status"; cat "$dir/err.txt"; exit 1; }
    field() { # field NAME ROW: the number NAME of the row named ROW in the JSON
        grep "\"name\": \"$2\"" "$dir/b.json" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"
    }
    for row in "cross-fade 1" "cross-fade 2"; do
        n=$(field fragments "$row")
        [ "${n:-0}" -gt 262144 ] || { echo "FAIL: $row counts $n fragments"; exit 1; }
    done
    n=$(field fragments zoom)
    [ "${n:-0}" -gt 131072 ] || { echo "FAIL: zoom counts $n fragments"; exit 1; }
    slowest=$(grep '"median_ms"' "$dir/b.json" | sed 's/.*"name": "\([^"]*\)".*"median_ms": \([0-9.]*\).*/\2 \1/' |
        sort -g | tail -1 | cut -d' ' -f2-)
    grep -q "\"slowest\": \"$slowest\"" "$dir/b.json" || { echo "FAIL: JSON slowest is not $slowest"; exit 1; }
    grep -q "^slowest: $slowest," "$dir/out.txt" || { echo "FAIL: report names not $slowest"; cat "$dir/out.txt"; exit 1; }
    # The JSON, read as JSON: every row of the timeline in order, each measured the asked
    # number of times, its derived figures consistent with its measured ones and with the
    # run's fill rate, the same medians as the printed table, and every preparation step
    # timed within the whole.
    command -v jq >/dev/null || { echo "FAIL: jq is not installed"; exit 1; }
    j() { jq -r "$@" "$dir/b.json"; }
    rows=$(j '[.scenes[].name] | join(",")')
    want="opening,cube grid,flower,cross-fade 1,cauliflower,cross-fade 2,metaball,noise flash 1,light trails,zoom,pool,tunnel,noise flash 2,winding tube,ripple sheets,closing"
    [ "$rows" = "$want" ] || { echo "FAIL: rows $rows"; exit 1; }
    [ "$(j '"\(.width)x\(.height)"')" = 160x120 ] || { echo "FAIL: size"; exit 1; }
    # Each row is weighed against the fill quads timed among its own frames.
    # (off: further than the printed rounding and 1 % from the figure it is derived from)
    bad=$(j 'def off($x; $want): ($x - $want | fabs) > 0.006 + 0.01 * $want;
        (.width * .height) as $pixels | .scenes[]
        | select(.frames != 2 or .median_ms <= 0 or .p90_ms < .median_ms or .fragments <= 0
                 or .cpu_ms < 0 or .fill_quad_ms <= 0 or off(.fps; 1000 / .median_ms)
                 or off(.fill_quads; .median_ms / .fill_quad_ms)
                 or off(.fill_ratio; .median_ms / (.fragments * .fill_quad_ms / $pixels)))
        | .name')
    [ -z "$bad" ] || { echo "FAIL: inconsistent rows: $bad"; cat "$dir/b.json"; exit 1; }
    printed=$(awk '/^scene/ { on = 1; next } on && NF == 0 { exit } on {
        name = $1; for (i = 2; i <= NF - 9; ++i) name = name " " $i; print name "=" $(NF - 7) }'         "$dir/out.txt")
    j '.scenes[] | "\(.name)=\(.median_ms)"' | while IFS== read -r name ms; do
        shown=$(echo "$printed" | grep "^$name=" | cut -d= -f2)
        awk -v a="$ms" -v b="${shown:-x}" 'BEGIN { d = a - b; exit !(b != "x" && d < 0.0051 && d > -0.0051) }' ||
            { echo "FAIL: $name: JSON median $ms, table ${shown:-missing}"; exit 1; }
    done || exit 1
    # The program timer, fourteen preparation steps, the music, and the whole.
    steps=$(j '.preparation | length')
    [ "$steps" -eq 17 ] && [ "$(j '.preparation[-1].name')" = prepareShow ] ||
        { echo "FAIL: $steps preparation rows"; exit 1; }
    j '(.preparation[:-1] | map(.ms) | add) as $sum | .preparation[-1].ms as $all
        | ($sum <= $all + 1) and ($sum >= 0.9 * $all) and all(.preparation[]; .ms >= 0)' |
        grep -q true || { echo "FAIL: the steps do not add up to the preparation"; exit 1; }
    echo "ok: the target's fragments counted; slowest row $slowest; JSON consistent"
    rm -rf "$dir"
    ;;
video-without-ffmpeg)
    # No ffmpeg on PATH: a clear error, a failure status, and no file left behind.
    dir=$(mktemp -d)
    mkdir "$dir/bin"
    env -u DISPLAY PATH="$dir/bin" "$show" --capture "$dir/one.mp4" --from 100 --to 101 \
        --fps 24 --width 320 --height 240 2> "$dir/err.txt"
    status=$?
    [ "$status" -ne 0 ] || { echo "FAIL: reported success"; exit 1; }
    grep -q "ffmpeg" "$dir/err.txt" || { echo "FAIL: message does not name ffmpeg"; cat "$dir/err.txt"; exit 1; }
    # A failing ffmpeg: its status and last lines are reported, nothing is left.
    printf '#!/bin/sh\necho "encoder exploded" >&2\nexit 3\n' > "$dir/bin/ffmpeg"
    chmod +x "$dir/bin/ffmpeg"
    env -u DISPLAY PATH="$dir/bin" "$show" --capture "$dir/two.mp4" --from 100 --to 101 \
        --fps 24 --width 320 --height 240 2> "$dir/err2.txt"
    [ $? -ne 0 ] || { echo "FAIL: a failed ffmpeg reported success"; exit 1; }
    grep -q "exit status 3" "$dir/err2.txt" && grep -q "encoder exploded" "$dir/err2.txt" ||
        { echo "FAIL: ffmpeg's failure not reported"; cat "$dir/err2.txt"; exit 1; }
    ls "$dir" | grep -q mp4 && { echo "FAIL: a video file was left: $(ls "$dir")"; exit 1; }
    rm -rf "$dir"
    echo "ok: clear errors, nothing left"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
