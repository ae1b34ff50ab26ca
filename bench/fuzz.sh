#!/usr/bin/env bash
# Fuzzes the loading path: bench/fuzz.sh [SECONDS] [libFuzzer options...]
# Builds the fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, seeds a corpus from generated fixtures and the public samples, and runs the fuzzer
# for SECONDS (default 600). A memory peak above 2 GiB and an input that runs longer than 10 s
# count as findings. Everything it writes stays under fuzz-work/ (ignored by git): the growing
# corpus, the crashing inputs under findings/, and one log per run under logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
root=$PWD
work=$root/fuzz-work
samples=$(cd "$root/../shared/dicom-samples" 2>/dev/null && pwd || true)

if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DTAVIMO_SANITIZE=address -DTAVIMO_FUZZ=ON -DTAVIMO_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --parallel 2 --target load_fuzzer make_seeds

mkdir -p "$work/corpus" "$work/seeds" "$work/findings" "$work/logs"
if [[ -z "$(ls -A "$work/seeds")" ]]; then
    build-fuzz/fuzz/make_seeds "$work/seeds"
    if [[ -n "$samples" ]]; then
        for sample in "$samples"/*; do
            case $sample in *.tsv | *.md) continue ;; esac
            cp "$sample" "$work/seeds/sample-$(basename "$sample")"
        done
    fi
fi

export QT_QPA_PLATFORM=offscreen
# DCMTK 3.6.7 frees an overlay plane's new[] bitmap with a plain delete (DiMonoImage): that one
# check is left off, as in the sanitizer test preset.
export ASAN_OPTIONS="detect_leaks=1:alloc_dealloc_mismatch=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
log=$work/logs/run-$(date +%Y%m%d-%H%M%S).log
echo "fuzzing for $seconds s; log: $log"
build-fuzz/fuzz/load_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="$work/findings/" "$@" \
    "$work/corpus" "$work/seeds" 2>&1 | tee "$log"
