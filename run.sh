#!/usr/bin/env bash
# Sets up, builds and starts the viewer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
BUILD_TARGET=tavimo scripts/build.sh build
exec build/app/tavimo "$@"
