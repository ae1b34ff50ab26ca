#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# Tests and benchmarks are on unless the options say otherwise; options given to an existing
# tree configure it anew with them. BUILD_TARGET, when set, builds those targets alone
# (several separated by blanks).
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -f "$root/$dir/CMakeCache.txt" || $# -gt 0 ]]; then
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ||
        { echo "build: configuring $dir failed" >&2; exit 1; }
fi
target=()
[[ -n "${BUILD_TARGET:-}" ]] && target=(--target $BUILD_TARGET)
cmake --build "$root/$dir" --parallel "$(nproc)" "${target[@]}" ||
    { echo "build: building $dir failed" >&2; exit 1; }
