#!/usr/bin/env bash
# Sets up, builds and starts the viewer; the renderer is built beside it
# (build/tools/tavimo-render). Installs only what these two need: no test packages.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh viewer
BUILD_TARGET="tavimo tavimo-render" scripts/build.sh build -DTAVIMO_BUILD_TESTS=OFF -DTAVIMO_BUILD_BENCH=OFF
exec build/app/tavimo "$@"
