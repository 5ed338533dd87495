#!/usr/bin/env bash
# The Debian package, as a user gets it: builds the Release program, packs it
# with cpack, installs it with apt-get, runs one end-to-end scenario with the
# `vantrel` found on the PATH, removes it with dpkg -r and checks that nothing
# of it is left. Needs root (it installs a package) and stops when vantrel is
# installed already, rather than replace someone's copy.
# VANTREL_PACKAGE_SCENARIO names the scenario (default: full-run).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

build=build-package
scenario="${VANTREL_PACKAGE_SCENARIO:-full-run}"

fail() {
    echo "FAIL package: $*" >&2
    exit 1
}

[[ "$(id -u)" == 0 ]] || fail "installing a package needs root"
require_packages cmake g++ make dpkg-dev file man-db desktop-file-utils appstream
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q installed || [[ -e /usr/bin/vantrel ]]; then
    fail "vantrel is installed already; remove it first (dpkg -r vantrel)"
fi

echo "== package: build and pack"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/vantrel_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "cpack made no single vantrel_*.deb"
deb="$(realpath "${debs[0]}")"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$(basename "$deb"): Depends: $depends"
for library in libc6 libxcb1 libxcb-randr0 libxcb-render0 libglib2.0-0 libfreetype6 libfontconfig1 libpng16-16; do
    [[ ",$depends," == *[,\ ]"$library"[\ ,\(]* ]] || fail "Depends lacks $library"
done

# The metainfo as software centres read it, beside the desktop entry it names
# (validate-tree checks that the entry is there). Its id is the desktop
# entry's, which is no reverse domain name: that one warning is taken as a
# remark, every other issue fails.
tree="$(mktemp -d)"
dpkg-deb -x "$deb" "$tree"
appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$tree/usr" ||
    fail "the AppStream metainfo does not validate"
grep -qF "<release version=\"$(dpkg-deb -f "$deb" Version)\"" \
    "$tree/usr/share/metainfo/vantrel.desktop.metainfo.xml" ||
    fail "the metainfo's release is not the package's version"
rm -rf "$tree"

removed=0
remove_package() {
    ((removed)) && return 0
    removed=1
    dpkg -r vantrel >/dev/null
}
trap remove_package EXIT

echo "== package: install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
dpkg-query -W -f='${Status}' vantrel | grep -q 'install ok installed' || fail "not installed"
mapfile -t owned < <(dpkg -L vantrel | grep -v '^/\.$')
for wanted in /usr/bin/vantrel /usr/share/applications/vantrel.desktop \
    /usr/share/metainfo/vantrel.desktop.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/vantrel.png /usr/share/man/man1/vantrel.1 \
    /usr/share/doc/vantrel/copyright; do
    printf '%s\n' "${owned[@]}" | grep -qx "$wanted" || fail "the package lacks $wanted"
    [[ -f "$wanted" ]] || fail "$wanted was not installed"
done
[[ "$(command -v vantrel)" == /usr/bin/vantrel ]] || fail "vantrel is not on the PATH"
file -b /usr/bin/vantrel | grep -q 'ELF 64-bit.*stripped' || fail "/usr/bin/vantrel is no stripped program"
desktop-file-validate /usr/share/applications/vantrel.desktop || fail "invalid desktop entry"
[[ "$(man -w vantrel)" == /usr/share/man/man1/vantrel.1* ]] || fail "man does not find the page"

echo "== package: end-to-end scenario $scenario with the installed program"
VANTREL_BIN="$(command -v vantrel)" bash tests/e2e-x11/run.sh "$scenario" ||
    fail "the scenario failed with the installed program"

echo "== package: remove"
remove_package
! dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'ok installed' || fail "still installed"
for path in "${owned[@]}"; do
    if [[ -d "$path" && ! -L "$path" ]]; then
        # A folder may stay only while another package has it too.
        dpkg -S "$path" >/dev/null 2>&1 || fail "folder left behind: $path"
    elif [[ -e "$path" || -L "$path" ]]; then
        fail "file left behind: $path"
    fi
done
echo "PASS package: installs, runs from the PATH, removes cleanly (${#owned[@]} paths)"
