#!/bin/sh
# Runs the readers' unit tests under the sanitizers, then each mesh-reader fuzzer on a fresh
# copy of its seeds, for SECONDS each or, when RUNS is given, for RUNS inputs each (and at
# most SECONDS, unless it is 0); any finding (crash, sanitizer report, leak, timeout, memory
# over the limits) fails the run. FUZZ_READERS picks the fuzzers (default: both), so that
# long runs can go side by side.
#   fuzz/run.sh FUZZ_BUILD_DIR DATAS_DIR SECONDS [RUNS]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
datas="$2"
seconds="${3:-60}"
runs="${4:-}"

echo "fuzz: the readers' unit tests under the sanitizers" >&2
"$build/mesh_reader_tests" --gtest_brief=1 >&2

readers="${FUZZ_READERS:-asc_mesh model_3ds}"

if [ -n "$runs" ] && [ "$seconds" -gt 0 ]; then
    what="$runs inputs or ${seconds}s"
elif [ -n "$runs" ]; then
    what="$runs inputs"
else
    what="${seconds}s"
fi

# What is left of the budget after $executed inputs and $1 seconds.
budget() {
    b=""
    [ -n "$runs" ] && b="-runs=$((runs - executed))"
    [ "$seconds" -gt 0 ] && b="$b -max_total_time=$((seconds - $1))"
    echo "$b"
}

# Inputs up to 1 MB reach the hostile cases (many objects, long claims, big padding). The
# targets themselves fail an input that costs the reader more than 64 MB of heap growth or
# 1 s of processor time (fuzz/resource_check.h). Behind them: a single allocation over 64 MB
# fails before it is made, an input still running after 5 s of wall-clock time (a hang) is
# caught by libFuzzer, and the RSS limit, which leaves room for AddressSanitizer's
# quarantine (alone past 256 MB in a long run), catches whatever the hooks do not see.
run() {
    name="$1"
    shift
    case " $readers " in *" $name "*) ;; *) return 0 ;; esac
    corpus="$build/corpus_$name"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$@" "$corpus/"
    echo "fuzz: $name for $what on $(ls "$corpus" | wc -l) seeds" >&2
    executed=0
    started=$(date +%s)
    attempt=1
    while :; do
        log="$build/$name.$attempt.log"
        # Standard output is closed: nothing of the readers' should reach it, but a stray
        # print would flood it.
        if "$build/${name}_fuzz" $(budget $(($(date +%s) - started))) -max_len=1048576 -malloc_limit_mb=64 -timeout=5 \
            -rss_limit_mb=1024 -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$build/${name}_" "$corpus" 2> "$log"; then
            status=0
        else
            status=1
        fi
        done_here=$(grep -oE "^#[0-9]+" "$log" | tail -n 1 | tr -d '#')
        executed=$((executed + ${done_here:-0}))
        [ $status -eq 0 ] && break
        # The timeout is wall-clock time: on a loaded machine a stalled moment can trip it.
        # An input that then passes on its own, inside the resource check's processor time,
        # is not a finding; the run goes on from the corpus it has built.
        artifact=$(grep -oE "Test unit written to [^ ]+" "$log" | tail -n 1 | sed 's/.* //')
        if grep -q "libFuzzer: timeout" "$log" && [ -n "$artifact" ] &&
            "$build/${name}_fuzz" -timeout=60 "$artifact" > "$log.replay" 2>&1; then
            replay_ms=$(grep -oE "^Executed .* in [0-9]+ ms" "$log.replay" | grep -oE "[0-9]+ ms")
            echo "fuzz: $name: a timeout that did not recur on its own ($artifact ran in" \
                "${replay_ms:-?}); going on" >&2
            mv "$artifact" "$artifact.not-recurring"
            attempt=$((attempt + 1))
            [ "$seconds" -gt 0 ] && [ $(($(date +%s) - started)) -ge "$seconds" ] && break
            continue
        fi
        tail -n 60 "$log" >&2
        echo "fuzz: $name found a problem; the input is in $build/${name}_*" >&2
        exit 1
    done
    grep -E "stat::(average_exec_per_sec|peak_rss_mb)" "$log" | sed "s/^/fuzz: $name /" >&2
    echo "fuzz: $name executed $executed inputs in $(($(date +%s) - started)) s" \
        "($attempt attempt(s))" >&2
}

run asc_mesh "$here"/../tests/fixtures/meshes/*.asc \
    "$datas/chouxfleur_deflecteur.asc" "$datas/kel_powerball2.asc"
run model_3ds "$here"/seeds/3ds/*.3ds "$datas/pool.3ds"
