#!/usr/bin/env bash
# Runs the monkey (the e2e test Monkey.RandomStepsOverTheWholeProgram) longer than the suite does, once per
# seed, after a build: random steps over the whole program logged in to quotes and trading, checked after
# each step (it answers, has not crashed, sent no order without 是, its memory within a bound).
#   bash scripts/monkey.sh [--seconds N] [--x] [seed ...]
# --seconds: the length of each run (default 600); --x: on an X display of its own (Xvfb and xdotool
# needed), where dialogs are also left by their window taken away; seeds: those given, else five random.
# A failure prints its seed and its last steps; the run goes on with the next seed, and the script's exit
# status says whether any failed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "Usage: scripts/monkey.sh [--seconds N] [--x] [seed ...]"
    sed -n '2,4p;6,9p' "$0" | sed 's/^# \{0,1\}//'
}

seconds=600
onx=0
seeds=()
while [ $# -gt 0 ]; do
    case "$1" in
    --help | -h)
        usage
        exit 0
        ;;
    --seconds)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "monkey.sh: --seconds wants a number above 0" >&2; exit 2; }
        seconds=$2
        shift 2
        ;;
    --x)
        onx=1
        shift
        ;;
    -*)
        echo "monkey.sh: unknown option $1" >&2
        usage >&2
        exit 2
        ;;
    *)
        [[ "$1" =~ ^[0-9]+$ ]] || { echo "monkey.sh: a seed is a number: $1" >&2; exit 2; }
        seeds+=("$1")
        shift
        ;;
    esac
done
if [ ${#seeds[@]} -eq 0 ]; then
    for _ in 1 2 3 4 5; do seeds+=("$(( (RANDOM << 15) | RANDOM ))"); done
fi

cmake --build build --parallel 4 --target e2e_tests
failed=()
for seed in "${seeds[@]}"; do
    echo "== monkey: seed $seed, $seconds s"
    if ! QT_QPA_PLATFORM=offscreen XEMO_E2E_TIMEOUT_S=$((seconds + 200)) XEMO_MONKEY_SEED="$seed" XEMO_MONKEY_SECONDS="$seconds" XEMO_MONKEY_X="$onx" \
        build/tests/e2e/e2e_tests --gtest_filter='Monkey.*'; then
        failed+=("$seed")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "monkey: failed with seeds: ${failed[*]}"
    exit 1
fi
echo "monkey: every seed passed: ${seeds[*]}"
