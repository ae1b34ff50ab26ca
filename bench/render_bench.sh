#!/usr/bin/env bash
# The renderer on a series and its start-up, as whole processes, each beside a yardstick of the
# DICOM toolkit's own command-line tools timed in the same run, on a noisy 512 x 512 CT series
# under the default (lung) window, where compressing the PNG is most of a picture's cost:
#   - 300 slices to PNG: tavimo-render once for all of them (the viewport picture, and at
#     --size native), dcmj2pnm once per file, and tavimo-render once per file (the viewport
#     picture with its texts, and at --size native, the picture dcmj2pnm writes).
#     Goals: each batch at most 0.3 x the dcmj2pnm loop; once per file at most 1.0 x.
#   - start-up: tavimo-render --info on a small file beside dcmdump on the same file.
#     Goal: at most 1.2 x.
# Usage: bench/render_bench.sh [ROUNDS] (default 3); builds into build/ first. The series is made
# under a temporary folder and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
BUILD_TARGET="tavimo-render make_series" scripts/build.sh build >/dev/null
for tool in dcmj2pnm dcmdump; do
    command -v "$tool" >/dev/null || { echo "render_bench: $tool missing (package dcmtk)" >&2; exit 1; }
done
render=$PWD/build/tools/tavimo-render
small=$PWD/../shared/dicom-samples/CT_small.dcm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/make_series "$work/series" 300
files=("$work"/series/*.dcm)
mkdir -p "$work/out"

# Processor seconds (user and system) that "$@" takes, as a whole process or loop: on a shared
# machine the wall clock measures the neighbours too.
seconds() {
    local TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{printf "%.3f", $1 + $2}'
}
batch() { "$render" --png "$work/out/%n.png" "${files[@]}"; }
native_batch() { "$render" --size native --png "$work/out/%n.png" "${files[@]}"; }
toolkit_loop() { for f in "${files[@]}"; do dcmj2pnm +on "$f" "$work/out/t.png"; done; }
render_loop() { for f in "${files[@]}"; do "$render" --png "$work/out/r.png" "$f"; done; }
native_loop() { for f in "${files[@]}"; do "$render" --size native --png "$work/out/r.png" "$f"; done; }
info_runs() { for ((i = 0; i < 100; i++)); do "$render" --info "$small"; done; }
dump_runs() { for ((i = 0; i < 100; i++)); do dcmdump "$small"; done; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

b=() n=() t=() r=() nr=() info=() dump=()
for ((round = 0; round < rounds; round++)); do # interleaved, so that all see the same machine
    b+=("$(seconds batch)")
    n+=("$(seconds native_batch)")
    t+=("$(seconds toolkit_loop)")
    r+=("$(seconds render_loop)")
    nr+=("$(seconds native_loop)")
    info+=("$(seconds info_runs)")
    dump+=("$(seconds dump_runs)")
done
mb=$(median "${b[@]}") mn=$(median "${n[@]}") mt=$(median "${t[@]}") mr=$(median "${r[@]}")
mnr=$(median "${nr[@]}")
mi=$(median "${info[@]}") md=$(median "${dump[@]}")
echo "300 slices to PNG, processor seconds, median of $rounds rounds:"
echo "  tavimo-render batch:        $mb s"
echo "  tavimo-render batch, native: $mn s"
echo "  dcmj2pnm once per file:     $mt s"
echo "  tavimo-render once per file: $mr s"
echo "  tavimo-render once per file, native: $mnr s"
awk -v b="$mb" -v n="$mn" -v t="$mt" -v r="$mr" -v nr="$mnr" 'BEGIN {
    printf "  batch / dcmj2pnm loop: %.2f (goal: at most 0.3)\n", b / t
    printf "  native batch / dcmj2pnm loop: %.2f (goal: at most 0.3)\n", n / t
    printf "  per-file tavimo-render / dcmj2pnm loop: %.2f (goal: at most 1.0)\n", r / t
    printf "  per-file native / dcmj2pnm loop: %.2f (goal: at most 1.0)\n", nr / t }'
echo "start-up, 100 runs each on CT_small.dcm:"
awk -v i="$mi" -v d="$md" 'BEGIN {
    printf "  tavimo-render --info: %.1f ms a run\n  dcmdump: %.1f ms a run\n", i * 10, d * 10
    printf "  ratio: %.2f (goal: at most 1.2)\n", i / d }'
