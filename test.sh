#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer.
# The plain build's install and package check prints the package's contents and dependencies.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh all
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== plain build"
scripts/build.sh build -DTAVIMO_BUILD_TESTS=ON -DTAVIMO_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs" -LE package
ctest --test-dir build --output-on-failure --verbose -L package

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DTAVIMO_SANITIZE=address -DTAVIMO_BUILD_TESTS=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE package

echo "== ThreadSanitizer (threaded tests)"
BUILD_TARGET=threaded_tests scripts/build.sh build-tsan -DTAVIMO_SANITIZE=thread -DTAVIMO_BUILD_TESTS=ON
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -L threaded
