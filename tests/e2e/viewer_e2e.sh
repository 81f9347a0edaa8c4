#!/bin/sh
# End-to-end checks of the viewer's keys and window, and of the installed program.
# Usage: viewer_e2e.sh CASE ZAVUDOZE BUILD_DIR. Window cases need DISPLAY (xvfb-run).
set -u
case_name=$1
show=$2
build=$3
# Sound goes to OpenAL's null output: the machine's own device is never opened.
export ALSOFT_DRIVERS=null
IM=/usr/bin # ImageMagick's own tools (a stand-in convert may come first on PATH)
. "$(dirname "$0")/own_window.sh"
. "$(dirname "$0")/clock_log.sh"

work=$(mktemp -d)
log=$work/log.txt
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $case_name: $*"
    [ -f "$log" ] && grep -v "Rotation matrix\|^Chunk\|^$" "$log" | tail -20
    exit 1
}

need_x() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "needs an X display (run under xvfb-run)"
        exit 77
    fi
}

# Waits (at most $2 tenths of a second) until the log holds $1.
wait_log() {
    i=0
    until grep -q "$1" "$log" 2>/dev/null; do
        sleep 0.1
        i=$((i + 1))
        [ $i -lt "$2" ] || return 1
    done
}

# Starts the show windowed with the given options and waits for its first frame; sets $win.
start_show() {
    "$show" --no-dialog --windowed "$@" 2> "$log" &
    pid=$!
    wait_log "show: first frame" 900 || fail "no first frame"
    win=$(own_window "$pid" '.zAVUDOZE ***')
    [ -n "$win" ] || fail "no show window"
}

# Ends the show with Escape and expects status 27.
end_show() {
    xdotool key --window "$win" Escape
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    wait "$pid"
    status=$?
    pid=""
    [ "$status" -eq 27 ] || fail "exit status $status after Escape, expected 27"
}

shot() { "$IM/import" -window "$win" "$1"; }

# Number of pixels that differ between two pictures (optionally within a crop geometry).
differing() {
    if [ $# -eq 3 ]; then
        "$IM/convert" "$1" -crop "$3" +repage "$work/da.png"
        "$IM/convert" "$2" -crop "$3" +repage "$work/db.png"
        set -- "$work/da.png" "$work/db.png"
    fi
    "$IM/compare" -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Brightest value (0 to 255, any channel) within a crop geometry.
brightest() {
    "$IM/convert" "$1" -crop "$2" +repage -depth 8 -format '%[fx:int(255*maxima)]' info:
}

# Runs the command until it succeeds, at most $1 tenths of a second apart by 0.2 s steps.
poll() {
    limit=$1
    shift
    i=0
    until "$@"; do
        sleep 0.2
        i=$((i + 2))
        [ $i -lt "$limit" ] || return 1
    done
}

# True once two shots 0.3 s apart are the same.
settled() {
    shot "$work/s1.png"
    sleep 0.3
    shot "$work/s2.png"
    [ "$(differing "$work/s1.png" "$work/s2.png")" -eq 0 ]
}

# True once the log holds more lines with $1 than the $2 it held.
more_lines() { [ "$(grep -c "$1" "$log")" -gt "$2" ]; }

# True once the clock log holds $2 more frames than the $1 it held.
frames_since() { [ "$(wc -l < "$work/clock.csv")" -ge $(($1 + $2)) ]; }

# Once the log says "paused": waits until a frame drawn after the pause is on screen and the
# picture holds. Two shots alike are not enough alone: a loaded machine can stall the show
# longer than the shots are apart, with the last frame from before the pause still shown.
# Two frames begun since the pause show the first of them has been swapped in.
hold_after_pause() {
    rows=$(wc -l < "$work/clock.csv")
    poll 100 frames_since "$rows" 2 || fail "no frame drawn after the pause"
    poll 50 settled || fail "the picture never held still"
}

# True once a shot differs from $1 in more than 1000 pixels.
moved_from() {
    shot "$work/c.png"
    [ "$(differing "$1" "$work/c.png")" -gt 1000 ]
}

# The resized window's shot: its size, then black bars around a picture at 4:3.
wide_picture() {
    shot "$work/wide.png"
    [ "$("$IM/identify" -format '%wx%h' "$work/wide.png")" = 1000x500 ] &&
        [ "$(brightest "$work/wide.png" 160x500+0+0)" -eq 0 ] &&
        [ "$(brightest "$work/wide.png" 160x500+840+0)" -eq 0 ] &&
        [ "$(brightest "$work/wide.png" 20x500+170+0)" -gt 30 ] &&
        [ "$(brightest "$work/wide.png" 20x500+810+0)" -gt 30 ]
}
tall_picture() {
    shot "$work/tall.png"
    [ "$("$IM/identify" -format '%wx%h' "$work/tall.png")" = 600x900 ] &&
        [ "$(brightest "$work/tall.png" 600x215+0+0)" -eq 0 ] &&
        [ "$(brightest "$work/tall.png" 600x215+0+685)" -eq 0 ] &&
        [ "$(brightest "$work/tall.png" 600x20+0+230)" -gt 30 ] &&
        [ "$(brightest "$work/tall.png" 600x20+0+650)" -gt 30 ]
}
full_picture() {
    shot "$work/back.png"
    [ "$("$IM/identify" -format '%wx%h' "$work/back.png")" = 640x480 ] &&
        [ "$(brightest "$work/back.png" 20x480+0+0)" -gt 30 ] &&
        [ "$(brightest "$work/back.png" 20x480+620+0)" -gt 30 ]
}

# The info line's corner differs from a.png (and nothing else does).
corner_changed() {
    shot "$work/b.png"
    [ "$(differing "$work/a.png" "$work/b.png" 560x40+0+0)" -gt 200 ]
}
corner_restored() {
    shot "$work/c.png"
    [ "$(differing "$work/a.png" "$work/c.png")" -eq 0 ]
}

# Seconds after the arrow of the last "show: music A s -> B s" line, and before it.
last_seek() { grep "show: music" "$log" | tail -n 1 | sed 's/.*music \([0-9.]*\) s -> \([0-9.]*\) s/\1 \2/'; }

case $case_name in
pause)
    # Paused, the picture holds (the same over 30 frames drawn); resumed, it moves.
    need_x
    start_show --start 8 --clock-log "$work/clock.csv"
    xdotool key --window "$win" space
    wait_log "show: paused" 100 || fail "Space did not pause"
    hold_after_pause
    shot "$work/a.png"
    rows=$(wc -l < "$work/clock.csv")
    poll 300 frames_since "$rows" 30 || fail "no 30 frames drawn while paused"
    shot "$work/b.png"
    n=$(differing "$work/a.png" "$work/b.png")
    [ "$n" -eq 0 ] || fail "$n pixels changed while paused"
    xdotool key --window "$win" space
    wait_log "show: resumed" 100 || fail "Space did not resume"
    poll 100 moved_from "$work/b.png" || fail "the picture did not move after resuming"
    end_show
    echo "ok: held while paused, moving after"
    ;;
noise-flash)
    # After F9 (a seek into the tunnel) the second noise flash shows over the picture, as
    # horizontal stripes; paused in it, the noise holds (two shots a second apart agree).
    # SHOTS_DIR, when set, keeps the shots.
    need_x
    start_show --start 160 --clock-log "$work/clock.csv"
    # Paused within 0.12 s of the mark the noise covers at least 94 % of the picture (at 87 %
    # the tunnel's edges already show through the stripes); on a loaded machine the pause
    # lands late, so the next try asks that much earlier.
    mark=173.302
    ask=173.15
    try=1
    music_at() { clock_music "$work/clock.csv"; }
    sought() { t=$(music_at) && [ -n "$t" ] && awk -v t="$t" 'BEGIN { exit !(t < 171) }'; }
    music_reached() {
        t=$(music_at) && [ -n "$t" ] && awk -v t="$t" -v a="$ask" 'BEGIN { exit !(t >= a && t < 175) }'
    }
    while :; do
        xdotool key --window "$win" F9
        poll 150 sought || fail "F9 did not seek before the flash"
        # (polled at 20 ms: the poll's own step would widen the pause's spread)
        i=0
        until music_reached; do
            sleep 0.02
            i=$((i + 1))
            [ $i -lt 1500 ] || fail "the music never reached the flash's middle after F9"
        done
        pauses=$(grep -c "show: paused" "$log")
        xdotool key --window "$win" space
        wait_log "show: paused" 100 && poll 100 more_lines "show: paused" "$pauses" ||
            fail "Space did not pause"
        paused=$(grep "show: paused at" "$log" | tail -n 1 | sed 's/.*paused at \([0-9.]*\) s.*/\1/')
        awk -v p="$paused" -v m="$mark" 'BEGIN { exit !(p >= m - 0.12 && p <= m + 0.12) }' && break
        [ $try -lt 10 ] || fail "paused at $paused s ten times, never within 0.12 s of $mark s"
        ask=$(awk -v a="$ask" -v p="$paused" -v m="$mark" 'BEGIN { printf "%.3f", a - (p - m) }')
        echo "paused at $paused s, outside the flash's peak; again, asking at $ask s"
        xdotool key --window "$win" space
        try=$((try + 1))
    done
    hold_after_pause
    shot "$work/a.png"
    sleep 1
    shot "$work/b.png"
    [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$work/a.png" "$SHOTS_DIR/noise-after-f9.png" &&
        cp "$work/b.png" "$SHOTS_DIR/noise-after-f9-1s-later.png"
    n=$(differing "$work/a.png" "$work/b.png")
    [ "$n" -eq 0 ] || fail "$n pixels of the paused noise flash changed in a second"
    # Stripes: the middle of the picture changes little along a row, much from row to row.
    "$IM/convert" "$work/a.png" -crop 320x160+160+160 +repage "$work/mid.png"
    "$IM/convert" "$work/mid.png" -roll +9+0 "$work/across.png"
    "$IM/convert" "$work/mid.png" -roll +0+9 "$work/down.png"
    across=$("$IM/compare" -metric RMSE "$work/mid.png" "$work/across.png" null: 2>&1 | awk '{print int($1)}')
    down=$("$IM/compare" -metric RMSE "$work/mid.png" "$work/down.png" null: 2>&1 | awk '{print int($1)}')
    [ "$down" -gt $((3 * across)) ] && [ "$down" -gt 1000 ] ||
        fail "no noise stripes over the tunnel paused at $paused s (RMSE along rows $across, across rows $down)"
    red=$("$IM/convert" "$work/mid.png" -format '%[fx:int(255*mean.r)] %[fx:int(255*mean.g)]' info:)
    set -- $red
    [ "$1" -gt 140 ] && [ "$2" -lt 70 ] || fail "the middle is not the noise's dark red (mean red $1, green $2)"
    end_show
    echo "ok: noise stripes over the tunnel after F9, paused at $paused s (RMSE along rows $across, across rows $down), held while paused"
    ;;
seek)
    # Right moves the music 5 s on, Left 5 s back, Home to 0, paused or not, by the show's
    # own account; that the sound itself moves is checked against a recording of what was
    # played (e2e.heard-seek, tests/e2e/heard_clock_e2e.sh).
    need_x
    start_show --start 20
    xdotool key --window "$win" Right
    wait_log "show: music" 100 || fail "Right did not seek"
    set -- $(last_seek)
    awk -v a="$1" -v b="$2" 'BEGIN { d = b - a; exit !(d > 4.999 && d < 5.001 && a >= 20) }' ||
        fail "Right moved the music from $1 to $2 s"
    xdotool key --window "$win" space
    wait_log "show: paused" 100 || fail "Space did not pause"
    xdotool key --window "$win" Right Right Left
    i=0
    until [ "$(grep -c 'show: music' "$log")" -ge 4 ]; do
        sleep 0.1; i=$((i + 1)); [ $i -lt 100 ] || fail "the seeks were not all made"
    done
    paused_at=$(grep "show: paused at" "$log" | sed 's/.*at \([0-9.]*\) s.*/\1/')
    set -- $(last_seek)
    awk -v p="$paused_at" -v b="$2" 'BEGIN { d = b - p; exit !(d > 4.999 && d < 5.001) }' ||
        fail "paused at $paused_at s, Right Right Left gave $2 s"
    xdotool key --window "$win" Home
    i=0
    until [ "$(grep -c 'show: music' "$log")" -ge 5 ]; do
        sleep 0.1; i=$((i + 1)); [ $i -lt 100 ] || fail "Home made no seek"
    done
    set -- $(last_seek)
    [ "$2" = "0.000" ] || fail "Home gave $2 s"
    end_show
    echo "ok: +5, +5 +5 -5 while paused, Home to 0"
    ;;
resize)
    # A wide window shows the 4:3 picture centred between black bars left and right, a
    # tall one between bars above and below.
    need_x
    start_show --start 30
    xdotool windowsize "$win" 1000 500
    poll 100 wide_picture || fail "no 4:3 picture between black bars in 1000 x 500"
    xdotool windowsize "$win" 600 900
    poll 100 tall_picture || fail "no 4:3 picture between black bars in 600 x 900"
    # Back to the chosen size: drawn straight into the window again, no bars.
    xdotool windowsize "$win" 640 480
    poll 100 full_picture || fail "bars remain at the chosen size"
    end_show
    echo "ok: 4:3 picture centred in 1000x500 and 600x900, full at 640x480"
    ;;
info-line)
    # Tab shows the line in the top-left corner and nowhere else; Tab again removes it.
    need_x
    start_show --start 30 --clock-log "$work/clock.csv"
    xdotool key --window "$win" space
    wait_log "show: paused" 100 || fail "Space did not pause"
    hold_after_pause
    shot "$work/a.png"
    xdotool key --window "$win" Tab
    poll 50 corner_changed || fail "no line in the top-left corner"
    n=$(differing "$work/a.png" "$work/b.png" 640x440+0+40)
    [ "$n" -eq 0 ] || fail "$n pixels changed outside the corner"
    xdotool key --window "$win" Tab
    poll 50 corner_restored || fail "the line did not go away"
    end_show
    echo "ok: the line comes and goes in its corner"
    ;;
fullscreen)
    # Full screen needs a window manager to grant it: on a display of its own (so no other
    # test's window meets the manager), with openbox.
    for tool in openbox Xvfb; do
        command -v $tool > /dev/null ||
            { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
    done
    # The server picks a free display itself and says which (xvfb-run -a can race another
    # run for the same number).
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
    xvfb=$!
    trap 'cleanup; kill $xvfb 2>/dev/null' EXIT
    i=0
    until [ -s "$work/display" ]; do
        sleep 0.1
        i=$((i + 1))
        [ $i -lt 300 ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    done
    DISPLAY=:$(cat "$work/display") "$0" fullscreen-under-openbox "$show" "$build"
    exit $?
    ;;
fullscreen-under-openbox)
    # Alt+Enter takes the window to full screen (the 4:3 picture centred between bars on the
    # 1920 x 1200 screen) and back to its 640 x 480 window.
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    wm=$!
    trap 'cleanup; kill $wm 2>/dev/null' EXIT
    poll 100 xprop -root _NET_SUPPORTING_WM_CHECK > /dev/null 2>&1 || fail "openbox did not start"
    # openbox claims the screen before it is ready to manage windows: a window asking to be
    # mapped in between is never mapped, and SDL waits for that forever. A probe window the
    # manager has taken (given a WM_STATE) says it is ready; a probe it missed is replaced.
    probe_managed() {
        xmessage -title zavudoze-probe -geometry +0+0 probe 2> /dev/null &
        probe=$!
        managed=1
        tries=0 # (not i: poll counts in i)
        while [ $tries -lt 10 ]; do
            sleep 0.2
            tries=$((tries + 1))
            id=$(xdotool search --name zavudoze-probe 2> /dev/null | head -n 1)
            if [ -n "$id" ] && xprop -id "$id" WM_STATE 2> /dev/null | grep -q "window state"; then
                managed=0
                break
            fi
        done
        kill $probe 2> /dev/null
        wait $probe 2> /dev/null
        return $managed
    }
    poll 300 probe_managed || fail "openbox never managed a window"
    start_show --start 30
    # WIDTHxHEIGHT+X+Y of the show window on the screen, and whether it is full screen.
    geometry() {
        xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
    }
    full_state() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
    screen_filled() {
        [ "$(geometry)" = 1920x1200+0+0 ] && full_state || return 1
        "$IM/import" -window root "$work/screen.png" &&
            [ "$(brightest "$work/screen.png" 150x1200+0+0)" -eq 0 ] &&
            [ "$(brightest "$work/screen.png" 150x1200+1770+0)" -eq 0 ] &&
            [ "$(brightest "$work/screen.png" 20x1200+170+0)" -gt 30 ] &&
            [ "$(brightest "$work/screen.png" 20x1200+1730+0)" -gt 30 ]
    }
    windowed_again() {
        ! full_state && [ "$(geometry | cut -d+ -f1)" = 640x480 ] && full_picture
    }
    windowed=$(geometry)
    case $windowed in 640x480+*) ;; *) fail "the window opened as $windowed" ;; esac
    full_state && fail "the window opened full screen"
    xdotool key --window "$win" alt+Return
    poll 100 screen_filled || fail "Alt+Enter: the window is $(geometry), not the whole screen"
    xdotool key --window "$win" alt+Return
    poll 100 windowed_again || fail "Alt+Enter again: the window is $(geometry)"
    # Xvfb has no 640 x 480 mode: full screen was at the desktop's size, as the log says.
    grep -q "full screen at the desktop's size" "$log" || fail "no word of the desktop's size"
    back=$(geometry)
    [ -z "${KEEP_SCREEN:-}" ] || cp "$work/screen.png" "$KEEP_SCREEN"
    end_show
    echo "ok: Alt+Enter: $windowed -> 1920x1200+0+0 (full screen) -> $back"
    ;;
install)
    # cmake --install into a staging folder; the installed program, run from another folder,
    # finds its data in ../share/zavudoze and writes its frames where it was asked.
    stage=$work/stage
    DESTDIR=$stage cmake --install "$build" --prefix /usr > "$work/install.txt" || fail "install failed"
    for f in usr/bin/zavudoze usr/share/applications/zavudoze.desktop \
             usr/share/icons/hicolor/128x128/apps/zavudoze.png; do
        [ -f "$stage/$f" ] || fail "$f not installed"
    done
    for f in "$build"/datas/*; do
        [ -f "$stage/usr/share/zavudoze/datas/$(basename "$f")" ] || fail "$(basename "$f") not installed"
    done
    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && env -u DISPLAY "$stage/usr/bin/zavudoze" --capture frames --from 60 \
        --to 60.2 --fps 10 --width 160 --height 120 > /dev/null 2> "$log") || fail "the installed program failed"
    [ "$(ls "$work/elsewhere/frames" | wc -l)" -eq 2 ] || fail "no frames in the current folder"
    # Beside the executable works too; with no data anywhere the message says where it looked.
    mkdir -p "$work/side"
    cp "$stage/usr/bin/zavudoze" "$work/side/"
    mv "$stage/usr/share/zavudoze/datas" "$work/side/datas"
    (cd "$work/elsewhere" && env -u DISPLAY "$work/side/zavudoze" --capture side --from 60 \
        --to 60.1 --fps 10 --width 160 --height 120 > /dev/null 2> "$log") || fail "the copy beside its data failed"
    [ -f "$work/elsewhere/side/frame_000000.png" ] || fail "no frame from the copy beside its data"
    (cd "$work/elsewhere" && env -u DISPLAY "$stage/usr/bin/zavudoze" --capture none --from 60 \
        --to 60.1 --fps 10 --width 160 --height 120 > /dev/null 2> "$log")
    grep -q "no datas/ folder" "$log" || fail "no message about the missing data"
    grep -q "share/zavudoze" "$log" || fail "the message does not say where it looked"
    [ ! -f "$work/elsewhere/none/frame_000000.png" ] || fail "frames drawn without data"
    echo "ok: installed, runs from elsewhere, finds its data"
    ;;
package)
    # The .deb: its files, its dependencies (the runtime libraries, no -dev packages), and
    # its program, unpacked, runs from another folder.
    command -v dpkg-deb > /dev/null || fail "dpkg-deb missing"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.txt" 2>&1 ||
        { cat "$work/cpack.txt"; fail "cpack failed"; }
    deb=$(ls "$work"/pkg/zavudoze_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no zavudoze_*.deb"
    dpkg-deb -c "$deb" | awk '{print $6}' > "$work/files.txt"
    for f in ./usr/bin/zavudoze ./usr/share/applications/zavudoze.desktop \
             ./usr/share/icons/hicolor/128x128/apps/zavudoze.png; do
        grep -qx "$f" "$work/files.txt" || fail "$f not in the package"
    done
    for f in "$build"/datas/*; do
        grep -qxF "./usr/share/zavudoze/datas/$(basename "$f")" "$work/files.txt" ||
            fail "$(basename "$f") not in the package"
    done
    grep -v '/$' "$work/files.txt" | grep -v '^./usr/bin/zavudoze$' |
        grep -v '^./usr/share/\(zavudoze/datas\|applications\|icons\)/' && fail "unexpected files"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libsdl2-2.0-0 libfltk1.3 libvorbisfile3 libxmp4 libgl1 libglu1-mesa libpng16-16 \
               libkissfft-float libopenal1 libstdc++6 libc6; do
        echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib"
    done
    echo "$depends" | grep -q -- "-dev" && fail "Depends names a -dev package"
    [ "$(dpkg-deb -f "$deb" Package)" = zavudoze ] || fail "wrong package name"
    dpkg-deb -x "$deb" "$work/root"
    desktop-file-validate "$work/root/usr/share/applications/zavudoze.desktop" ||
        fail "the desktop entry is not valid"
    [ "$("$IM/identify" -format '%wx%h' "$work/root/usr/share/icons/hicolor/128x128/apps/zavudoze.png")" = 128x128 ] ||
        fail "the icon is not 128 x 128"
    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && env -u DISPLAY "$work/root/usr/bin/zavudoze" --capture frames \
        --from 60 --to 60.1 --fps 10 --width 160 --height 120 > /dev/null 2> "$log") ||
        fail "the packaged program failed"
    [ -f "$work/elsewhere/frames/frame_000000.png" ] || fail "the packaged program drew nothing"
    echo "ok: $(basename "$deb")"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
