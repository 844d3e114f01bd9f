#!/usr/bin/env bash
# Builds the workbench's Debian package and checks it as a Debian desktop program: its contents,
# its dependencies, stripped binaries, the desktop entry and MIME types (an image header wins over
# a calendar), lintian, and an install, removal and purge that leave nothing behind.
# Usage: package_test.sh <build folder> <mime probe> <sample maker>
set -uo pipefail
build=$1 probe=$2 sampler=$3
for tool in dpkg-deb cpack; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/*.deb | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package made"; exit 1; }
dpkg-deb -c "$deb" | awk '{ print $6 ($7 ? " " $7 " " $8 : "") }' >"$work/contents"

# What the package holds, and what it must not.
for path in ./usr/lib/qz-k7/QzK7_2 ./usr/lib/qz-k7/libLumcore.so ./usr/lib/qz-k7/plugins/QzLauncher.so \
    ./usr/lib/qz-k7/Viewer.ini ./usr/share/applications/qz-k7.desktop ./usr/share/mime/packages/qz-k7.xml \
    ./usr/share/icons/hicolor/scalable/apps/qz-k7.svg ./usr/share/doc/qz-k7/copyright \
    ./usr/share/doc/qz-k7/changelog.gz; do
    grep -qx -- "$path" "$work/contents" || fail "the package lacks $path"
done
grep -qx -- "./usr/bin/qz-k7 -> ../lib/qz-k7/QzK7_2" "$work/contents" || fail "no command qz-k7 on the PATH"
if grep -E '^\./(opt|usr/local)/|_tests|_fuzz|_bench|test_?(server|plugin|lib)|/qz_' "$work/contents"; then
    fail "the package holds files outside its places or test programs"
fi

# The setup target packs the package in a tree where nothing is built yet: it builds each binary the
# package holds first.
if [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
    ninja -C "$build" -t commands setup_package >"$work/commands" 2>&1 || fail "ninja -t commands setup_package"
    for path in $(grep -E '^\./usr/lib/qz-k7/(.*\.so|QzK7_2)$' "$work/contents"); do
        grep -qF -- "-o bin/${path#./usr/lib/qz-k7/} " "$work/commands" ||
            fail "the setup target does not build ${path#./usr/lib/qz-k7/}"
    done
fi

# Dependencies computed from the binaries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libtiff6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
if readelf -S "$work/root/usr/lib/qz-k7/QzK7_2" | grep -qE '\.(symtab|debug_info)'; then
    fail "the program is not stripped"
fi
if grep -l "usr/local\|update-mime-database\|update-desktop-database" "$work"/control/post* "$work"/control/pre*; then
    fail "a maintainer script writes into /usr/local or runs what the triggers do"
fi

# The desktop entry: visible, its own icon, the image types.
entry="$work/root/usr/share/applications/qz-k7.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
else
    echo "note: desktop-file-validate is not installed; the entry is not validated"
fi
grep -q '^NoDisplay=true' "$entry" && fail "the desktop entry is hidden"
grep -qx 'Icon=qz-k7' "$entry" || fail "the desktop entry does not name the icon"
grep -q 'text/plain' "$entry" && fail "the desktop entry claims text/plain"
grep -q '^MimeType=.*application/x-ics-image-comment;.*image/tiff;' "$entry" || fail "the entry's MIME types"

# The MIME database with the package's types: a header is an image header, a calendar stays one.
if command -v update-mime-database >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
    mkdir -p "$work/data/mime/packages" "$work/files"
    cp /usr/share/mime/packages/freedesktop.org.xml "$work/root/usr/share/mime/packages/qz-k7.xml" \
        "$work/data/mime/packages/"
    update-mime-database "$work/data/mime" >/dev/null 2>&1 || fail "update-mime-database"
    "$sampler" "$work/files/s.ids" >/dev/null || fail "the sample maker"
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n' >"$work/files/meeting.ics"
    types=$(XDG_DATA_DIRS="$work/data" XDG_DATA_HOME="$work/nothing" QT_QPA_PLATFORM=offscreen \
        "$probe" "$work/files/s.ics" "$work/files/s.ids" "$work/files/meeting.ics" | tr '\n' ' ')
    [ "$types" = "application/x-ics-image-comment application/x-ids-image-data text/calendar " ] ||
        fail "MIME types of header, data and calendar: $types"
else
    echo "note: update-mime-database is not installed; the MIME types are not tried"
fi

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
    if grep -q '^E:' "$work/lintian.log"; then
        cat "$work/lintian.log"
        fail "lintian reports errors"
    fi
    # The private libraries need no ldconfig, and no maintainer script runs it.
    if grep -E 'maintscript-calls-ldconfig|maintainer-script-empty' "$work/lintian.log"; then
        fail "lintian: a maintainer script runs ldconfig or does nothing"
    fi
else
    echo "note: lintian is not installed; the package is not linted"
fi

# Install, remove and purge in a folder of its own: nothing of the package stays.
if [ "$(id -u)" -eq 0 ]; then
    root="$work/system"
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers" "$root/home"
    : >"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
    find "$root" >"$work/before"
    dpkg_in=(dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null)
    HOME="$root/home" "${dpkg_in[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
    [ -x "$root/usr/lib/qz-k7/QzK7_2" ] || fail "the program is not installed"
    # The package carries its desktop entry and MIME types: its own run writes none into root's home.
    written=$(find "$root/home" -type f \( -path '*/applications/*' -o -path '*/mime/*' \))
    [ -z "$written" ] || fail "the installation wrote desktop files into root's home: $written"
    HOME="$root/home" QT_QPA_PLATFORM=offscreen "$root/usr/bin/qz-k7" -Register >/dev/null 2>&1 ||
        fail "the command does not run the program"
    HOME="$root/home" "${dpkg_in[@]}" -r qz-k7 >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
    find "$root" -path "$root/var/lib/dpkg" -prune -o -newer "$work/before" -type f -print >"$work/made"
    left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o -path "$root/home" -prune -o -print |
        grep -vxF -f "$work/before")
    [ -z "$left" ] || fail "dpkg -r left files behind: $left"
    HOME="$root/home" "${dpkg_in[@]}" -P qz-k7 >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
    ls "$root/var/lib/dpkg/info" | grep -q '^qz-k7\.' && fail "dpkg -P left the package's records"
    # A device configuration the administrator wrote into the program folder stays through a removal
    # and goes with a purge.
    HOME="$root/home" "${dpkg_in[@]}" -i "$deb" >>"$work/dpkg.log" 2>&1 || fail "dpkg -i again"
    printf '[Configuration]\nName=Lab\n[Modules]\n' >"$root/usr/lib/qz-k7/Lab.ini"
    HOME="$root/home" "${dpkg_in[@]}" -r qz-k7 >>"$work/dpkg.log" 2>&1 || fail "dpkg -r again"
    [ -f "$root/usr/lib/qz-k7/Lab.ini" ] || fail "a removal took the administrator's configuration"
    HOME="$root/home" "${dpkg_in[@]}" -P qz-k7 >>"$work/dpkg.log" 2>&1 || fail "dpkg -P again"
    [ -e "$root/usr/lib/qz-k7" ] && fail "a purge left the program folder"
else
    echo "note: not run as root; the package is not installed and removed"
fi

[ "$failures" -eq 0 ] && echo "package test passed: $(basename "$deb")"
exit $((failures > 0))
