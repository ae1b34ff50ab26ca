#!/usr/bin/env bash
# Fetching a 300-slice CT series from a loopback Orthanc (started and stopped by the benchmark)
# beside curl: the first image, and the whole series prefetched. See bench/dicomweb_bench.cpp.
# Usage: bench/dicomweb_bench.sh [ROUNDS] (default 5); builds into build/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
BUILD_TARGET="dicomweb_bench make_series" scripts/build.sh build >/dev/null
command -v curl >/dev/null || { echo "dicomweb_bench: curl missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/make_series "$work/series" 300
build/bench/dicomweb_bench "$work/series" "$rounds"
