#!/bin/sh
# Runs the readers' unit tests under the sanitizers, then each mesh-reader fuzzer for a
# while on a fresh copy of its seeds; any finding (crash, sanitizer report, leak, timeout)
# fails the run.
#   fuzz/run.sh FUZZ_BUILD_DIR DATAS_DIR SECONDS
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
datas="$2"
seconds="${3:-60}"

echo "fuzz: the readers' unit tests under the sanitizers" >&2
"$build/mesh_reader_tests" --gtest_brief=1 >&2

run() {
    name="$1"
    max_len="$2"
    shift 2
    corpus="$build/corpus_$name"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$@" "$corpus/"
    echo "fuzz: $name for ${seconds}s on $(ls "$corpus" | wc -l) seeds" >&2
    # Standard output is closed: the readers' progress messages would flood it.
    "$build/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$build/${name}_" "$corpus" 2> "$build/$name.log" || {
        tail -n 60 "$build/$name.log" >&2
        echo "fuzz: $name found a problem; the input is in $build/${name}_*" >&2
        exit 1
    }
    grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$build/$name.log" |
        sed "s/^/fuzz: $name /" >&2
}

run asc_mesh 16384 "$here"/../tests/fixtures/meshes/*.asc \
    "$datas/chouxfleur_deflecteur.asc" "$datas/kel_powerball2.asc"
run model_3ds 65536 "$here"/seeds/3ds/*.3ds "$datas/pool.3ds"
