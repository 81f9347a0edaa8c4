#!/bin/sh
# The show draws the same picture at any frame rate: offline captures of the same seconds
# at 30, 60 and 120 frames/s must agree byte for byte at their common times, and must move.
# Usage: frame_rate_e2e.sh CASE ZAVUDOZE. Runs from the build folder (where datas/ is).
set -u
case_name=$1
show=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

capture() { # name from to fps
    env -u DISPLAY "$show" --capture "$dir/$1" --from "$2" --to "$3" --fps "$4" \
        --width 160 --height 120 > /dev/null 2> "$dir/$1.log" ||
        { echo "FAIL: capture $1 failed"; cat "$dir/$1.log"; exit 1; }
}

frame() { # name index
    printf '%s/%s/frame_%06d.png' "$dir" "$1" "$2"
}

case $case_name in
cube-grid | cauliflower | light-trails | metaball)
    case $case_name in
    cube-grid) from=30 ;;
    cauliflower) from=60 ;;
    light-trails) from=110 ;;
    metaball) from=90 ;;
    esac
    to=$((from + 1))
    for fps in 30 60 120; do
        capture "r$fps" "$from" "$to" "$fps"
    done
    moved=0
    k=0
    while [ $k -lt 30 ]; do
        a=$(frame r30 $k)
        [ -f "$a" ] || { echo "FAIL: $a missing"; exit 1; }
        cmp -s "$a" "$(frame r60 $((2 * k)))" ||
            { echo "FAIL: $case_name: frame $k at 30 frames/s differs from frame $((2 * k)) at 60"; exit 1; }
        cmp -s "$a" "$(frame r120 $((4 * k)))" ||
            { echo "FAIL: $case_name: frame $k at 30 frames/s differs from frame $((4 * k)) at 120"; exit 1; }
        if [ $k -gt 0 ] && ! cmp -s "$a" "$(frame r30 $((k - 1)))"; then
            moved=$((moved + 1))
        fi
        k=$((k + 1))
    done
    # Identical because nothing moves would prove nothing.
    [ $moved -ge 15 ] || { echo "FAIL: $case_name: only $moved of 29 frames changed"; exit 1; }
    echo "ok: $case_name: 30 common frames identical at 30, 60 and 120 frames/s; $moved moved"
    ;;
pool-into-tunnel)
    # The pool's water and drops step with the clock and nothing waits on it: the pool and
    # the tunnel after it (from 159.87 s, a function of the timer alone) agree at 60 and
    # 120 frames/s at every common time, and no tunnel frame repeats its predecessor.
    from=157
    to=161
    capture r60 $from $to 60
    capture r120 $from $to 120
    k=0
    while [ $k -lt $((60 * (to - from))) ]; do
        cmp -s "$(frame r60 $k)" "$(frame r120 $((2 * k)))" ||
            { echo "FAIL: frame $k at 60 frames/s differs from frame $((2 * k)) at 120"; exit 1; }
        k=$((k + 1))
    done
    for fps in 60 120; do
        first=$(awk -v f="$fps" -v s="$from" 'BEGIN { k = int((159.87 - s) * f); while (s + k / f < 159.87) k++; print k }')
        last=$((fps * (to - from) - 1))
        k=$((first + 1))
        while [ $k -le $last ]; do
            if cmp -s "$(frame "r$fps" $k)" "$(frame "r$fps" $((k - 1)))"; then
                echo "FAIL: at $fps frames/s tunnel frame $k repeats frame $((k - 1))"
                exit 1
            fi
            k=$((k + 1))
        done
        echo "ok: $fps frames/s: tunnel frames $first to $last all differ from their predecessors"
    done
    echo "ok: pool and tunnel identical at 60 and 120 frames/s at all $((60 * (to - from))) common times"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
