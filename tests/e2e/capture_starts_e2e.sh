#!/bin/sh
# A clip is the show: the whole show captured once (160 x 120, 5 frames/s), then short
# clips from a table of start times (each scene's and transition's start, a few times inside
# scenes) must be byte-identical to it at their common times; and clips at 2, 5, 30, 60 and
# 120 frames/s ending at a table of times (every scene, the opening, the flower and both
# noise flashes among them) must show, at that time, the whole show's frame.
# Usage: capture_starts_e2e.sh ZAVUDOZE. Runs from the build folder (where datas/ is).
set -u
show=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

capture() { # name from to fps
    env -u DISPLAY "$show" --capture "$dir/$1" --from "$2" --to "$3" --fps "$4" \
        --width 160 --height 120 > /dev/null 2> "$dir/$1.log" ||
        { echo "FAIL: capture $1 ($2 to $3 s at $4 frames/s) failed"; tail -5 "$dir/$1.log"; exit 1; }
}

frame() { # name index
    printf '%s/%s/frame_%06d.png' "$dir" "$1" "$2"
}

# Whole frames of a time at 5 frames/s (the times below are on that grid).
index5() {
    awk -v t="$1" 'BEGIN { printf "%d", t * 5 + 0.5 }'
}

capture whole 0 215 5
[ -f "$(frame whole 1074)" ] || { echo "FAIL: the whole capture is short"; exit 1; }

# Starts: cuts at 25.611, 39.032, 159.87, 186.72, 200.15; cross-fades 50.464 to 54.464 and
# 77.317 to 81.317; noise flashes 104.171 to 108.171 and 171.302 to 175.302; the zoom 131.02
# to 135.02.
starts="0.2 3 12.2 14 25.6 25.8 30 39.2 45 50.4 50.6 52.4 54.4 54.6 60 77.2 77.4 79.4 81.4
90 104.2 105 106.2 108 108.2 120 131 131.2 133 135 135.2 150 159.8 160 165 171.4 173.4 175.4
180 186.8 190 200.2 213.6"
compared=0
for s in $starts; do
    capture "s$s" "$s" "$(awk -v s="$s" 'BEGIN { print s + 1 }')" 5
    base=$(index5 "$s")
    k=0
    while [ $k -lt 5 ]; do
        cmp -s "$(frame "s$s" $k)" "$(frame whole $((base + k)))" ||
            { echo "FAIL: the clip from $s s differs from the whole show at frame $k ($(awk -v s="$s" -v k=$k 'BEGIN { print s + k / 5 }') s)"; exit 1; }
        compared=$((compared + 1))
        k=$((k + 1))
    done
done
echo "ok: clips from $(echo $starts | wc -w) start times identical to the whole show at all $compared common frames"

# Rates: each clip runs one second at its rate up to the time (and half a frame more, so
# rounding cannot drop the last); its last frame is the time's.
times="3 14 20 30 45 52 60 79 90 105 107 120 132 134 150 165 172 174 180 195 205"
moved=0
for t in $times; do
    for fps in 2 5 30 60 120; do
        capture "r$t-$fps" $((t - 1)) "$(awk -v t="$t" -v f="$fps" 'BEGIN { print t + 1.5 / f }')" $fps
        cmp -s "$(frame "r$t-$fps" $fps)" "$(frame whole $((t * 5)))" ||
            { echo "FAIL: at $fps frames/s the frame at $t s differs from the whole show's"; exit 1; }
    done
    # Identical because nothing moves would prove nothing.
    cmp -s "$(frame "r$t-120" 0)" "$(frame "r$t-120" 120)" || moved=$((moved + 1))
done
n=$(echo $times | wc -w)
[ $moved -ge $((n - 1)) ] || { echo "FAIL: only $moved of $n times moved within a second"; exit 1; }
echo "ok: at 2, 5, 30, 60 and 120 frames/s the frames at $n times equal the whole show's ($moved moved within the second before)"
