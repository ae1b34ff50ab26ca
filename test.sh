#!/usr/bin/env bash
# Sets up, checks the format, builds and runs every test: the plain build, then the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer. Each build is a preset of CMakePresets.json (warnings are errors in all of
# them), so `cmake --preset NAME` reproduces it. The plain build's install and package check
# prints the package's contents, dependencies and lintian's verdict.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh all
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== format (clang-format --dry-run --Werror)"
scripts/check_format.sh

# Configures and builds one preset.
build() {
    cmake --preset "$1" >/dev/null || { echo "test: configuring $1 failed" >&2; exit 1; }
    cmake --build --preset "$1" --parallel "$jobs" || { echo "test: building $1 failed" >&2; exit 1; }
}

echo "== plain build"
build plain
ctest --preset plain -j "$jobs"
ctest --preset package

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build asan
ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer (threaded tests)"
build tsan
ctest --preset tsan
