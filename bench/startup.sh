#!/usr/bin/env bash
# Times starting the viewer until its dialog's first paint (offscreen), beside a bare Qt dialog
# with the same controls started the same way, in the same run, and prints the ratio of the
# medians. Usage: bench/startup.sh [RUNS] (default 21); builds into build/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
scripts/build.sh build >/dev/null
probe=build/bench/startup_probe
export QT_QPA_PLATFORM=offscreen

median_ms() {
    local mode=$1 times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$probe" "$mode" >/dev/null 2>&1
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
