#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. Extra arguments go to ctest (e.g. -L platform).
# With --sanitize first, the whole suite runs in a build of its own (build-sanitize/) under the address
# and undefined-behaviour sanitizers with leak checking; any report fails the run. With --tsan first, the
# suite (or the part the ctest arguments name, e.g. -L network) runs in build-tsan/ under the thread
# sanitizer with scripts/tsan.supp; any race reported fails the run. With --busy first, the
# suite runs with a CPU hog (stress-ng) on every core beside it, stopped when the run ends however it ends:
# every test must pass on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."

busy=0
if [ "${1:-}" = "--busy" ]; then
    busy=1
    shift
fi

if [ "${1:-}" = "--sanitize" ]; then
    shift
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
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
    exit
fi
if [ "${1:-}" = "--tsan" ]; then
    shift
    bash scripts/setup.sh --tsan
    if [ ! -f build-tsan/build.ninja ]; then
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXEMO_TSAN=ON -DXEMO_BUILD_BENCH=OFF
    fi
    cmake --build build-tsan --parallel "$(nproc)"
    export QT_QPA_PLATFORM=offscreen
    export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
    exit
fi
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
if [ "$busy" = 1 ]; then
    # The hog in a session of its own, so that it and its workers go together on any exit (a failure, an
    # interrupt); the suite's exit status stays the script's.
    setsid stress-ng --cpu "$(nproc)" --cpu-method all --timeout 0 --quiet &
    hog=$!
    trap 'kill -- -"$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true' EXIT
    trap 'exit 130' INT TERM
    echo "A CPU hog (stress-ng, $(nproc) workers) runs beside the suite."
fi
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
