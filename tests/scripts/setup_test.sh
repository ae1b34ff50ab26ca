#!/usr/bin/env bash
# Checks what scripts/setup.sh would install for each build, with dpkg-query, apt-get and id
# replaced by stand-ins that report nothing installed and record the install request.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = install ] && echo "$@" >>"$SETUP_TEST_LOG"
exit 0
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo 0
STUB
chmod +x "$work"/bin/*

asked() {
    rm -f "$work/log"
    SETUP_TEST_LOG=$work/log PATH="$work/bin:$PATH" "$source_dir/scripts/setup.sh" "$@" >/dev/null
    cat "$work/log"
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

viewer=$(asked viewer)
echo "viewer: $viewer"
for package in qt6-base-dev qt6-image-formats-plugins libdcmtk-dev libopenjp2-7-dev cmake g++; do
    grep -qw -- "$package" <<<"$viewer" || fail "the viewer's setup lacks $package"
done
for package in libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev dcmtk orthanc; do
    ! grep -qw -- "$package" <<<"$viewer" || fail "the viewer's setup installs $package"
done

all=$(asked all)
echo "all: $all"
for package in qt6-base-dev libgtest-dev libbenchmark-dev clang clang-format dpkg-dev desktop-file-utils lintian dcmtk orthanc orthanc-dicomweb; do
    grep -qw -- "$package" <<<"$all" || fail "the full setup lacks $package"
done
[[ "$(asked)" == "$all" ]] || fail "setup.sh without a build does not set up everything"

# run.sh asks for the viewer's packages and configures without tests and benchmarks.
grep -q "scripts/setup.sh\" viewer$" "$source_dir/run.sh" || fail "run.sh does not ask for the viewer's packages"
grep -q -- "-DTAVIMO_BUILD_TESTS=OFF" "$source_dir/run.sh" || fail "run.sh builds the tests"
echo "setup check: passed"
