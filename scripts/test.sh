#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. Extra arguments go to ctest (e.g. -L platform); the
# script's options (--busy, --sanitize, --tsan, --help) come before them, in any order, and an option that
# neither the script nor ctest knows is refused before anything is built. With --sanitize, the whole suite
# runs in a build of its own (build-sanitize/) under the address and undefined-behaviour sanitizers with leak checking; any report fails the run. With --tsan, the
# suite (or the part the ctest arguments name, e.g. -L network) runs in build-tsan/ under the thread
# sanitizer with scripts/tsan.supp; any race reported fails the run. Both sanitizer builds scale every
# time-out of the tests (ctest's and the end-to-end harness's waits) by one factor of the build
# (tests/CMakeLists.txt): their programs run several times slower. With --busy, the suite runs with a CPU
# hog (stress-ng) on every core beside it, stopped when the run ends however it ends: every test must pass
# on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "Usage: scripts/test.sh [--busy] [--sanitize | --tsan] [--] [ctest arguments]"
    echo "  --busy      a CPU hog (stress-ng) on every core beside the run"
    echo "  --sanitize  the suite in build-sanitize/ under the address and undefined-behaviour sanitizers"
    echo "  --tsan      the suite in build-tsan/ under the thread sanitizer (scripts/tsan.supp)"
    echo "  Anything after these options (or after --) goes to ctest, e.g. -L network or -R Quote."
}

# The script's own options, in any order, before the ctest arguments; an unknown option of the script's
# form is refused rather than handed to ctest (which would take it for one of its own or fail late).
for a in "$@"; do
    case "$a" in -h | --help)
        usage
        exit 0
        ;;
    esac
done
busy=0
mode=normal
while [ $# -gt 0 ]; do
    case "$1" in
    --busy) busy=1 ;;
    --sanitize | --tsan)
        if [ "$mode" != normal ] && [ "$mode" != "${1#--}" ]; then
            echo "scripts/test.sh: --sanitize and --tsan need builds of their own: give one" >&2
            exit 2
        fi
        mode=${1#--}
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    --)
        shift
        break
        ;;
    *) break ;;
    esac
    shift
done
ctest_args=("$@")
# Each option given for ctest must be one of ctest's (ctest itself ignores what it does not know); the
# value after an option that takes one is not looked at.
ctest_help=$(ctest --help)
value_next=0
for a in "${ctest_args[@]}"; do
    if [ "$value_next" = 1 ]; then
        value_next=0
        continue
    fi
    case "$a" in
    --busy | --sanitize | --tsan)
        echo "scripts/test.sh: $a goes before the ctest arguments" >&2
        usage >&2
        exit 2
        ;;
    -*)
        name=${a%%=*}
        known() { grep -qE -- "(^|[ ,])$1([ ,=<]|$)" <<<"$ctest_help"; }
        attached=0
        # A short option with its value attached (-j4, -LQuote).
        if ! known "$name" && [[ "$name" != --* ]] && [ ${#name} -gt 2 ]; then
            name=${name:0:2}
            attached=1
        fi
        if ! known "$name"; then
            echo "scripts/test.sh: unknown option: $a" >&2
            usage >&2
            exit 2
        fi
        if [ "$attached" = 0 ] && [ "$name" = "$a" ] && grep -qE -- "(^|[ ,])${name} <" <<<"$ctest_help"; then
            value_next=1
        fi
        ;;
    esac
done

# The CPU hog in a session of its own, so that it and its workers go together on any exit (a failure, an
# interrupt); the suite's exit status stays the script's.
start_hog() {
    setsid stress-ng --cpu "$(nproc)" --cpu-method all --timeout 0 --quiet &
    hog=$!
    trap 'kill -- -"$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true' EXIT
    trap 'exit 130' INT TERM
    echo "A CPU hog (stress-ng, $(nproc) workers) runs beside the suite."
}

if [ "$mode" = sanitize ]; then
    bash scripts/setup.sh --sanitize
    if [ ! -f build-sanitize/build.ninja ]; then
        cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXEMO_SANITIZE=ON \
            -DXEMO_BUILD_BENCH=OFF
    fi
    cmake --build build-sanitize --parallel "$(nproc)"
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    if [ "$busy" = 1 ]; then start_hog; fi
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 900 "${ctest_args[@]}"
    exit
fi
if [ "$mode" = tsan ]; then
    bash scripts/setup.sh --tsan
    if [ ! -f build-tsan/build.ninja ]; then
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXEMO_TSAN=ON -DXEMO_BUILD_BENCH=OFF
    fi
    cmake --build build-tsan --parallel "$(nproc)"
    export QT_QPA_PLATFORM=offscreen
    # Qt, glib and fontconfig are not built with the sanitizer, which cannot see their locks: their own
    # accesses are not watched (see scripts/tsan.supp); every access of our code is.
    export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1"
    if [ "$busy" = 1 ]; then start_hog; fi
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" --timeout 900 "${ctest_args[@]}"
    exit
fi
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
if [ "$busy" = 1 ]; then start_hog; fi
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 "${ctest_args[@]}"
