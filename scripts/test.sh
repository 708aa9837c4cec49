#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. Extra arguments go to ctest (e.g. -L platform).
# With --sanitize first, the whole suite runs in a build of its own (build-sanitize/) under the address
# and undefined-behaviour sanitizers with leak checking; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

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
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
