#!/usr/bin/env bash
# Builds the native Linux vantrel and runs it on the current X display.
#
# Installs what is missing (as root, or through sudo). VANTREL_BUILD_DIR
# names the build folder (default: build-release/). The Windows build under
# Wine is scripts/run-wine.sh.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$root/build-release}"
packages=(cmake g++ make pkg-config libxcb1-dev libx11-dev libx11-xcb-dev libxft-dev
    libfontconfig-dev libglib2.0-dev fonts-ipafont-gothic)

if [[ -z "${DISPLAY:-}" ]]; then
    echo "vantrel: no X display (DISPLAY is empty)." >&2
    echo "Run this from a desktop session, or start an X server first, e.g." >&2
    echo "  Xvfb :1 -screen 0 1920x1080x24 -noreset & DISPLAY=:1 $0" >&2
    exit 2
fi

install_missing() {
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    if [[ "$(id -u)" != 0 ]]; then
        command -v sudo >/dev/null || {
            echo "vantrel: please install as root: ${missing[*]}" >&2
            exit 1
        }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

install_missing
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target vantrel --parallel "$(nproc)"
exec "$build/vantrel"
