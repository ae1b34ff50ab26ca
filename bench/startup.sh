#!/usr/bin/env bash
# Times starting the viewer until its dialog's first paint (offscreen), beside a bare Qt dialog
# with the same controls started the same way, in the same run, and prints the ratio of the
# medians. Given a FILE, also `tavimo FILE` until the file's picture is painted, beside a bare Qt
# window painting the same picture (the renderer's PNG of it). Usage: bench/startup.sh [RUNS]
# [FILE] (default 21 runs); builds into build/ first. Keep FILE outside the desktop and documents
# folders, which the tree lists at start.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
scripts/build.sh build >/dev/null
probe=build/bench/startup_probe
export QT_QPA_PLATFORM=offscreen

median_ms() {
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$probe" "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

# Interleave the two so that both see the same machine.
tavimo=() bare=()
for ((round = 0; round < 3; round++)); do
    tavimo+=("$(median_ms tavimo)")
    bare+=("$(median_ms bare)")
done
t=$(printf '%s\n' "${tavimo[@]}" | sort -n | sed -n 2p)
b=$(printf '%s\n' "${bare[@]}" | sort -n | sed -n 2p)
echo "viewer to first paint: ${t} ms (median)"
echo "bare dialog to first paint: ${b} ms (median)"
awk -v t="$t" -v b="$b" 'BEGIN {printf "ratio: %.2f (goal: at most 1.5)\n", t / b}'

[[ $# -ge 2 ]] || exit 0
file=$2
picture=$(mktemp --suffix=.png)
trap 'rm -f "$picture"' EXIT
build/tools/tavimo-render --png "$picture" --preset default "$file"
opened=() shown=()
for ((round = 0; round < 3; round++)); do
    opened+=("$(median_ms tavimo-file "$file")")
    shown+=("$(median_ms bare-picture "$picture")")
done
t=$(printf '%s\n' "${opened[@]}" | sort -n | sed -n 2p)
b=$(printf '%s\n' "${shown[@]}" | sort -n | sed -n 2p)
echo "tavimo FILE to its picture painted: ${t} ms (median)"
echo "bare window painting the same picture: ${b} ms (median)"
awk -v t="$t" -v b="$b" 'BEGIN {printf "ratio: %.2f (goal: at most 1.2)\n", t / b}'
