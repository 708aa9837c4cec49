#!/usr/bin/env bash
# Configures (once) and builds everything into build/, with the program folder staged in build/stage/.
# With --clang the whole tree (program, servers, tests, benchmarks) is built with clang instead, into
# build-clang/ (a check that the tree compiles with both compilers; the run and test commands use build/).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "Usage: scripts/build.sh [--clang]"
    echo "  (no option)  configure (once) and build into build/ with the system's compiler (GCC)"
    echo "  --clang      configure (once) and build the whole tree with clang into build-clang/"
    echo "               (installs clang first when it is missing)"
}

for a in "$@"; do
    case "$a" in -h | --help)
        usage
        exit 0
        ;;
    esac
done
dir=build
compilers=()
case "${1:-}" in
"") ;;
--clang)
    dir=build-clang
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    shift
    ;;
*)
    echo "scripts/build.sh: unknown argument: $1" >&2
    usage >&2
    exit 2
    ;;
esac
if [ $# -gt 0 ]; then
    echo "scripts/build.sh: unknown argument: $1" >&2
    usage >&2
    exit 2
fi

if [ "$dir" = build-clang ]; then
    bash scripts/setup.sh --clang
fi
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${compilers[@]}"
fi
cmake --build "$dir" --parallel "$(nproc)"
