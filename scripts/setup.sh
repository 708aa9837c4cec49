#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with (only those missing).
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    zlib1g-dev libexpat1-dev libssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-wqy-microhei fonts-dejavu-core poppler-utils
)

# The sanitizer build (scripts/test.sh --sanitize) needs GCC's sanitizer runtimes; the fuzzing build
# (scripts/fuzz.sh) clang and its libFuzzer runtime.
if [ "${1:-}" = "--sanitize" ]; then
    PACKAGES+=(libasan8 libubsan1)
elif [ "${1:-}" = "--fuzz" ]; then
    PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
