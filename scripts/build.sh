#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -f "$root/$dir/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ||
        { echo "build: configuring $dir failed" >&2; exit 1; }
fi
cmake --build "$root/$dir" --parallel "$(nproc)" || { echo "build: building $dir failed" >&2; exit 1; }
