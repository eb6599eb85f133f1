#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package (Release, Debian's hardening flags, stripped by CPack) in build-pkg/ (or
# $PKG_BUILD_DIR), with its SHA-256 sum in SHA256SUMS beside it, and checks it: lintian with no
# errors, the AppStream validator, the man pages, stripped programs, no simulator, the licence in
# the copyright file. Prints the package's path last.
#   scripts/package.sh                  build and check
#   scripts/package.sh --install-check  also install it with apt-get, run the installed command,
#                                       and remove it again (what CI does; needs root or sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
install_check=false
case "${1-}" in
"") ;;
--install-check) install_check=true ;;
*) echo "usage: scripts/package.sh [--install-check]" >&2; exit 2 ;;
esac

scripts/setup.sh package
BUILD_DIR=${PKG_BUILD_DIR:-build-pkg}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYPATCH_TESTS=OFF \
    -DWAYPATCH_INSTALL_DEVSIM=OFF -DCMAKE_SKIP_INSTALL_RPATH=ON -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
# Only what the package holds; cpack installs from the build without building.
cmake --build "$BUILD_DIR" --target waypatch waypatch-cli waypatch_docs
rm -f "$BUILD_DIR"/waypatch_*.deb "$BUILD_DIR/SHA256SUMS"
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/waypatch_*.deb)
(cd "$BUILD_DIR" && sha256sum "$(basename "$deb")" >SHA256SUMS)

fail() { echo "package.sh: $*" >&2; exit 1; }

# What is inside: every program stripped, no simulator.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for program in "$root"/usr/bin/*; do
    file -b "$program" | grep -q ', stripped' || fail "$(basename "$program") is not stripped"
done
[[ -z $(find "$root" -name '*devsim*') ]] || fail "the simulator is in the package"
for f in usr/bin/waypatch usr/bin/waypatch-cli usr/share/applications/waypatch.desktop \
    usr/share/applications/waypatch-station.desktop usr/share/waypatch/guide/zh_CN/README.md \
    usr/share/waypatch/guide/zh_TW/README.md usr/share/waypatch/guide/en/README.md \
    usr/share/metainfo/org.waypatch.Waypatch.metainfo.xml usr/lib/udev/rules.d/60-waypatch.rules \
    usr/share/man/man1/waypatch-cli.1.gz usr/share/man/man1/waypatch.1.gz \
    usr/share/icons/hicolor/256x256/apps/waypatch.png usr/share/doc/waypatch/copyright; do
    [[ -e "$root/$f" ]] || fail "missing /$f"
done
grep -qx 'License: Apache-2.0' "$root/usr/share/doc/waypatch/copyright" || fail "the copyright file names no Apache-2.0"

appstreamcli validate --no-net "$root/usr/share/metainfo/org.waypatch.Waypatch.metainfo.xml"
for entry in "$root"/usr/share/applications/*.desktop; do desktop-file-validate "$entry"; done
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
    lexgrog "$page" >/dev/null || fail "$(basename "$page"): no NAME section lexgrog can read"
done
# Errors fail; warnings and infos are listed.
lintian --fail-on error --display-info "$deb"

if $install_check; then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    apt_opts=(-o DPkg::Lock::Timeout=900 -y -qq)
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" install "$(realpath "$deb")" >/dev/null
    # Installed where a Linux system looks for them, and runnable with Debian's Qt.
    [[ $(command -v waypatch-cli) == /usr/bin/waypatch-cli ]] || fail "waypatch-cli is not /usr/bin/waypatch-cli"
    man -w waypatch-cli >/dev/null || fail "man cannot find waypatch-cli(1)"
    /usr/bin/waypatch-cli --version
    # doctor's status depends on the machine's ports and on who runs it: 0 nothing blocks, 1 a port
    # is blocked (held, no permission), 3 there is no serial port at all (a VM without a UART). Any
    # of those is a working doctor; 2 (command line) or a crash is not.
    set +e
    report=$(/usr/bin/waypatch-cli doctor)
    status=$?
    set -e
    printf '%s\n' "$report"
    [[ $status == 0 || $status == 1 || $status == 3 ]] || fail "doctor exited with $status"
    [[ $(tail -n 1 <<<"$report") == "doctor: "* ]] || fail "doctor printed no summary"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" purge waypatch >/dev/null
    [[ ! -e /usr/bin/waypatch-cli && ! -e /usr/lib/udev/rules.d/60-waypatch.rules ]] || fail "files left after purge"
    echo "installed, ran and removed $(basename "$deb")"
fi
echo "$deb"
