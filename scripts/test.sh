#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. Extra arguments go to ctest (e.g. -L platform).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
