#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# BUILD_TARGET, when set, builds that target alone.
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -f "$root/$dir/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ||
        { echo "build: configuring $dir failed" >&2; exit 1; }
fi
target=()
[[ -n "${BUILD_TARGET:-}" ]] && target=(--target "$BUILD_TARGET")
cmake --build "$root/$dir" --parallel "$(nproc)" "${target[@]}" ||
    { echo "build: building $dir failed" >&2; exit 1; }
