#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build-fuzz/) and runs each for a while on its corpus.
# Usage: scripts/fuzz.sh [--merge] [seconds per target] [target ...]   (targets: lzw frames push inforeply
# pagefile marketfiles ini markettable statement indexpaint indexfiles linefiles; default all, 600 s each).
# An input that takes more than 25 s is a finding too (a loop that does not end). New inputs go to
# build-fuzz/corpus/<target>; failing inputs to build-fuzz/findings/<target>/ (copy them into
# fuzz/corpus/<target>/ once mended, so that the ctest label "fuzz" replays them). With --merge, the fewest
# of the run's inputs (at most 4 KiB each) that reach every path the kept corpus does not join
# fuzz/corpus/<target>/ (libFuzzer's merge by set cover, branches counted once), so that the replay covers
# them and stays quick.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(lzw frames push inforeply pagefile marketfiles ini markettable statement indexpaint indexfiles linefiles)
usage() {
    echo "Usage: scripts/fuzz.sh [--merge] [seconds per target] [target ...]"
    echo "  seconds  how long each target runs (a whole number above 0; default 600)"
    echo "  targets  ${all_targets[*]} (default all)"
    echo "  --merge  the fewest small new inputs that reach paths the kept corpus misses join fuzz/corpus/"
}

# The words are checked before anything is installed or built: the options in any order before the
# seconds and the targets, the seconds a number (libFuzzer would read any other word as no limit), each
# target one of the list.
for a in "$@"; do
    case "$a" in -h | --help)
        usage
        exit 0
        ;;
    esac
done
merge=0
limit=()
seconds=600
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --merge)
        merge=1
        limit=(-max_len=4096) # only small inputs are kept, so only small ones are tried
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        echo "scripts/fuzz.sh: unknown option: $1" >&2
        usage >&2
        exit 2
        ;;
    *) break ;;
    esac
    shift
done
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    if [ "$1" -le 0 ]; then
        echo "scripts/fuzz.sh: the seconds must be above 0" >&2
        exit 2
    fi
    seconds=$1
    shift
fi
for t in "$@"; do
    if [[ ! " ${all_targets[*]} " == *" $t "* ]]; then
        echo "scripts/fuzz.sh: unknown target or misplaced word: $t" >&2
        usage >&2
        exit 2
    fi
    targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${all_targets[@]}")
fi

bash scripts/setup.sh --fuzz
# Fuzzing is optional: the normal build replays every corpus (ctest -L fuzz) without clang.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address - -o /dev/null 2>/dev/null; then
    echo "clang with its libFuzzer runtime is not available: no fuzzing here (ctest -L fuzz still replays the corpora)"
    exit 1
fi
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXEMO_FUZZ=ON \
        -DXEMO_BUILD_TESTS=OFF -DXEMO_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --parallel 4 --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The libraries' own process-long caches (fontconfig's, for the targets that draw text) are no finding.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# Absolute paths: some targets work from a staged folder of their own.
out="$PWD/build-fuzz"
for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs"
    echo "== $t: ${seconds}s (log: build-fuzz/logs/$t.log)"
    if "$out/fuzz/fuzz_$t" "${limit[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$out/findings/$t/" \
        "$out/corpus/$t" "$PWD/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1; then
        grep -E "^Done|DONE" "$out/logs/$t.log" | tail -n 2
    else
        echo "== $t: finding in build-fuzz/findings/$t/"
        continue
    fi
    if [ "$merge" = 1 ]; then
        small="$out/small/$t"
        rm -rf "$small"
        mkdir -p "$small"
        find "$out/corpus/$t" -type f -size -4097c -exec cp {} "$small/" \;
        before=$(find "fuzz/corpus/$t" -type f | wc -l)
        "$out/fuzz/fuzz_$t" -set_cover_merge=1 -use_counters=0 -max_len=4096 -rss_limit_mb=2048 \
            "$PWD/fuzz/corpus/$t" "$small" \
            >"$out/logs/$t.merge.log" 2>&1
        echo "== $t: $before -> $(find "fuzz/corpus/$t" -type f | wc -l) inputs in fuzz/corpus/$t"
    fi
done
