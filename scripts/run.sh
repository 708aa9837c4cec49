#!/usr/bin/env bash
# Sets up the machine, builds, and starts the terminal from its staged program folder.
# Options are passed to the program; --screenshot FILE saves a PNG of the main window and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh
bash scripts/build.sh

# Relative paths given for the screenshot are taken from where the script was called.
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--screenshot" ] && [ $# -ge 2 ]; then
        shot="$2"
        case "$shot" in /*) ;; *) shot="$OLDPWD/$shot" ;; esac
        args+=("--screenshot" "$shot")
        shift 2
    else
        args+=("$1")
        shift
    fi
done

cd "$ROOT/build/stage/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" ./xemo "${args[@]}"
fi
exec ./xemo "${args[@]}"
