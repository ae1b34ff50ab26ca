#!/usr/bin/env bash
# Installs the build into a temporary prefix and compares its file list, validates the desktop
# entry, runs the installed programs and checks that their manual pages name every option, then
# makes the Debian package with CPack, shows its contents and dependencies, checks those against
# the libraries the programs link, and runs lintian on it. Usage: package_test.sh BUILD_DIR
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
multiarch=$(gcc -print-multiarch)
expected="./bin/tavimo
./bin/tavimo-render
./lib/$multiarch/tavimo/libtavimo-archive.so
./lib/$multiarch/tavimo/libtavimo-jpegxl.so
./lib/$multiarch/tavimo/libtavimo-pictures.so
./lib/$multiarch/tavimo/libtavimo-video.so
./share/applications/tavimo.desktop
./share/doc/tavimo/changelog.gz
./share/doc/tavimo/copyright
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
# Every option that --help lists is in the program's manual page.
for program in tavimo tavimo-render; do
    page=$(gzip -dc "$work/prefix/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
    grep -q "^\.TH" <<<"$page" || fail "man page $program"
    options=$("$work/prefix/bin/$program" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z-]+' |
        grep -oE -- '--[a-z-]+|-[a-zA-Z]')
    [[ -n "$options" ]] || fail "$program --help lists no options"
    for option in $options; do
        grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|$)" <<<"$page" ||
            fail "the manual page of $program lacks $option"
    done
    echo "$program(1) names every option:" $options
done

echo "== the Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null || fail "cpack"
deb=$(ls "$work"/package/tavimo_*.deb)
echo "$(basename "$deb")"
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for path in ./usr/bin/tavimo ./usr/bin/tavimo-render ./usr/share/applications/tavimo.desktop \
    ./usr/share/icons/hicolor/scalable/apps/tavimo.svg ./usr/share/man/man1/tavimo.1.gz \
    ./usr/share/doc/tavimo/copyright ./usr/share/doc/tavimo/changelog.gz \
    ./usr/lib/$multiarch/tavimo/libtavimo-video.so ./usr/lib/$multiarch/tavimo/libtavimo-jpegxl.so \
    ./usr/lib/$multiarch/tavimo/libtavimo-pictures.so ./usr/lib/$multiarch/tavimo/libtavimo-archive.so; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb --field "$deb" Depends)
# Each library the programs and their codec modules link comes from a package that Depends
# names, whatever the distribution calls it.
for library in $(objdump -p "$work/prefix/bin/tavimo" "$work/prefix/bin/tavimo-render" \
    "$work"/prefix/lib/$multiarch/tavimo/*.so |
    awk '$1 == "NEEDED" { print $2 }' | sort -u); do
    owners=$(dpkg -S "*/$library" 2>/dev/null | cut -d: -f1 | sort -u)
    [[ -n "$owners" ]] || fail "no installed package holds $library"
    found=""
    for owner in $owners; do
        case ", $depends," in
        *", $owner "* | *", $owner,"*) found=$owner ;;
        esac
    done
    [[ -n "$found" ]] || fail "Depends lacks the package of $library ($owners)"
    echo "$library: $found"
done
for package in libgtest libbenchmark libopenjph; do
    ! grep -q "$package" <<<"$depends" || fail "Depends holds a test package: $package"
done

echo "== lintian"
# Errors and warnings fail; informational tags are printed.
lintian --info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v "^running with root privileges" "$work/lintian.txt" || true
[[ ${status:-0} -eq 0 ]] || fail "lintian found errors or warnings"
echo "lintian: no errors, no warnings"
echo "package check: passed"
