#!/usr/bin/env bash
# Sets up, builds and starts the viewer: ./run.sh [PATH]. The renderer is built beside it
# (build/tools/tavimo-render). Installs only what these two need: no test packages.
# Stays in the caller's folder, so that a relative PATH means what it says.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" viewer
BUILD_TARGET="tavimo tavimo-render" "$root/scripts/build.sh" build \
    -DTAVIMO_BUILD_TESTS=OFF -DTAVIMO_BUILD_BENCH=OFF
exec "$root/build/app/tavimo" "$@"
