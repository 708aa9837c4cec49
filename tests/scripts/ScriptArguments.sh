#!/usr/bin/env bash
# Every script a user runs answers --help (anywhere among its words) with its usage and status 0, and
# refuses a word it does not know with status 2; neither installs, builds nor writes anything. Each call
# runs from an empty folder, which must stay empty, with a bound on its time (a script that went on to
# build would be stopped and fail).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <status> <script> <words...>
expect() {
    local want=$1 script=$2
    shift 2
    local cmd=(bash "$root/scripts/$script")
    [[ "$script" == *.py ]] && cmd=(python3 "$root/scripts/$script")
    local out status
    out=$(cd "$work" && timeout 20 "${cmd[@]}" "$@" 2>&1)
    status=$?
    if [ "$status" != "$want" ]; then
        echo "FAIL: $script $* ended with $status, not $want:"
        echo "$out" | head -5
        failures=$((failures + 1))
    elif [ "$want" = 0 ] && ! grep -qi "usage" <<<"$out"; then
        echo "FAIL: $script $* printed no usage: $out" | head -3
        failures=$((failures + 1))
    fi
    if [ -n "$(ls -A "$work")" ]; then
        echo "FAIL: $script $* wrote into its folder: $(ls -A "$work")"
        failures=$((failures + 1))
        rm -rf "${work:?}"/* "${work:?}"/.[!.]* 2>/dev/null
    fi
}

for s in run.sh test.sh build.sh fuzz.sh monkey.sh setup.sh make-alarm-sound.py make-login-images.py; do
    expect 0 "$s" --help
    expect 0 "$s" -h
    expect 2 "$s" --no-such-option
done
# --help after other words.
expect 0 build.sh --clang --help
expect 0 test.sh --busy -L e2e -h
expect 0 fuzz.sh lzw --help
expect 0 monkey.sh --seconds 5 --help
expect 0 run.sh --account-lib --help

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "every script answered as it should"
