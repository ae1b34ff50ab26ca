#!/usr/bin/env bash
# Installs the build into a temporary prefix and compares its file list, validates the desktop
# entry, runs the installed programs, then makes the Debian package with CPack and shows its
# contents and dependencies. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "== cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
expected="./bin/tavimo
./bin/tavimo-render
./share/applications/tavimo.desktop
./share/icons/hicolor/16x16/apps/tavimo.png
./share/icons/hicolor/32x32/apps/tavimo.png
./share/icons/hicolor/48x48/apps/tavimo.png
./share/icons/hicolor/scalable/apps/tavimo.svg
./share/man/man1/tavimo-render.1.gz
./share/man/man1/tavimo.1.gz"
echo "$installed"
[[ "$installed" == "$expected" ]] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed"))"

echo "== the desktop entry"
entry=$work/prefix/share/applications/tavimo.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
echo "desktop-file-validate: passed"
for line in "Exec=tavimo %f" "MimeType=application/dicom;" "Categories=Graphics;MedicalSoftware;" "Icon=tavimo"; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done

echo "== the installed programs, without a display"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/prefix/bin/tavimo" --version
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/prefix/bin/tavimo-render" --version
for page in tavimo tavimo-render; do
    gzip -dc "$work/prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH" || fail "man page $page"
done

echo "== the Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null || fail "cpack"
deb=$(ls "$work"/package/tavimo_*.deb)
echo "$(basename "$deb")"
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for path in ./usr/bin/tavimo ./usr/bin/tavimo-render ./usr/share/applications/tavimo.desktop \
    ./usr/share/icons/hicolor/scalable/apps/tavimo.svg ./usr/share/man/man1/tavimo.1.gz; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# From the libraries the programs link (shlibdeps), not a list kept by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libdcmtk17 libopenjp2-7; do
    case ", $depends," in
    *", $package "* | *", $package,"*) ;;
    *) fail "Depends lacks $package" ;;
    esac
done
for package in libgtest libbenchmark; do
    ! grep -q "$package" <<<"$depends" || fail "Depends holds a test package: $package"
done
echo "package check: passed"
