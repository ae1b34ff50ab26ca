#!/usr/bin/env bash
# Installs the distribution packages that a build of Tavimo needs: scripts/setup.sh [viewer|all]
#   viewer  building and running the viewer and the renderer (./run.sh)
#   all     that, and the tests, benchmarks, fuzzing and packaging (./test.sh; the default)
# Quick when everything is present: it only asks dpkg.
set -euo pipefail

mode=${1:-all}
VIEWER_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev qt6-image-formats-plugins libfontconfig-dev
    libdcmtk-dev
    libopenjp2-7-dev zlib1g-dev libjxl-dev
    libavcodec-dev libavutil-dev libswscale-dev
    fonts-wqy-microhei
)
DEVELOPER_PACKAGES=(
    libopenjph-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    dpkg-dev file desktop-file-utils lintian
    clang-format
    dcmtk
    orthanc orthanc-dicomweb
)
case $mode in
viewer) PACKAGES=("${VIEWER_PACKAGES[@]}") ;;
all) PACKAGES=("${VIEWER_PACKAGES[@]}" "${DEVELOPER_PACKAGES[@]}") ;;
*)
    echo "usage: scripts/setup.sh [viewer|all]" >&2
    exit 64
    ;;
esac

missing=()
for pkg in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    SUDO=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || { echo "setup: need root or sudo to install ${missing[*]}" >&2; exit 1; }
        SUDO=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -qq || { echo "setup: apt-get update failed" >&2; exit 1; }
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
        { echo "setup: apt-get install failed for ${missing[*]}" >&2; exit 1; }
fi
