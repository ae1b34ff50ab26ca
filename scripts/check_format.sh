#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted as .clang-format says; prints each
# place that differs and fails if there is one. Usage: scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (scripts/setup.sh all)" >&2; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format check: passed"
