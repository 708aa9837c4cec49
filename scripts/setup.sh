#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with (only those missing).
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    zlib1g-dev libexpat1-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool fonts-wqy-microhei fonts-dejavu-core poppler-utils
    qt6-translations-l10n stress-ng
    qt6-webengine-dev
    libasound2-dev
)

# The sanitizer builds (scripts/test.sh --sanitize, --tsan) need GCC's sanitizer runtimes; the fuzzing
# build (scripts/fuzz.sh) clang and its libFuzzer runtime (installed below, once clang's version is known),
# the clang build of the whole tree (scripts/build.sh --clang) clang alone.
usage() {
    echo "Usage: scripts/setup.sh [--sanitize | --tsan | --fuzz | --clang]"
    echo "  installs the Debian packages the build, the tests and the program need (only those missing);"
    echo "  an option adds those of the sanitizer, thread-sanitizer, fuzzing or clang build"
}
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
    usage
    exit 0
fi
if [ $# -gt 1 ]; then
    echo "scripts/setup.sh: one option at most" >&2
    usage >&2
    exit 2
fi
if [ "${1:-}" = "--sanitize" ]; then
    PACKAGES+=(libasan8 libubsan1)
elif [ "${1:-}" = "--tsan" ]; then
    PACKAGES+=(libtsan2)
elif [ "${1:-}" = "--fuzz" ] || [ "${1:-}" = "--clang" ]; then
    PACKAGES+=(clang)
elif [ -n "${1:-}" ]; then
    echo "scripts/setup.sh: unknown option: $1" >&2
    usage >&2
    exit 2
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

# libFuzzer comes with clang's runtime package of the same major version; some releases ship it inside
# clang's own packages, so a missing package name is no failure here (scripts/fuzz.sh checks the link).
if [ "${1:-}" = "--fuzz" ]; then
    version=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    runtime="libclang-rt-${version}-dev"
    if [ -n "$version" ] && ! dpkg-query -W -f='${Status}' "$runtime" 2>/dev/null | grep -q "install ok installed"; then
        SUDO=""
        if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$runtime" ||
            echo "No package $runtime: using the libFuzzer runtime clang ships, if any"
    fi
fi
