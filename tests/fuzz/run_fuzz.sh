#!/usr/bin/env bash
# The short fuzzing run of the test suite.
#   run_fuzz.sh build SOURCE_DIR FUZZ_BUILD_DIR
#       configures the source tree with clang and the fuzz option, builds every fuzz target
#   run_fuzz.sh run SOURCE_DIR FUZZ_BUILD_DIR NAME SECONDS
#       runs fuzz_NAME for SECONDS on its seed corpus (and fuzz/NAME.dict if there is one);
#       fails on a crash, a leak or a hang
set -euo pipefail
mode=$1 src=$2 build=$3

case "$mode" in
build)
    gen=()
    command -v ninja >/dev/null && gen=(-G Ninja)
    cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVO_FUZZ=ON -DMERIVO_TESTS=OFF -DMERIVO_BENCH=OFF >/dev/null
    cmake --build "$build" --target fuzz_all -j "$(nproc)"
    ;;
run)
    name=$4 seconds=$5
    exe="$build/bin/fuzz_$name"
    [ -x "$exe" ] || { echo "missing $exe: the fuzz build did not produce it" >&2; exit 1; }
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="$build/corpus/$name" artifacts="$build/artifacts/$name/"
    rm -rf "$work" "$artifacts"
    mkdir -p "$work" "$artifacts"
    seeds="$src/fuzz/corpus/$name"
    [ -d "$seeds" ] || { echo "no seed corpus at $seeds" >&2; exit 1; }
    dict=()
    [ -f "$src/fuzz/$name.dict" ] && dict=(-dict="$src/fuzz/$name.dict")
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "${dict[@]}" -artifact_prefix="$artifacts" "$work" "$seeds"
    ;;
*)
    echo "usage: $0 build|run ..." >&2
    exit 2
    ;;
esac
