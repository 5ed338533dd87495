#!/usr/bin/env bash
# Builds the native Linux vantrel and runs it on the current display: the
# Wayland compositor when WAYLAND_DISPLAY is set, else the X display.
#
# Installs what is missing (as root, or through sudo). VANTREL_BUILD_DIR
# names the build folder (default: build-release/). The Windows build under
# Wine is scripts/run-wine.sh.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/packages.sh"
build="${VANTREL_BUILD_DIR:-$root/build-release}"
packages=(cmake g++ make pkg-config libxcb1-dev libxcb-damage0-dev libxcb-randr0-dev libxcb-render0-dev
    libfontconfig-dev libfreetype-dev libglib2.0-dev libpng-dev libwayland-dev libdecor-0-dev libdecor-0-plugin-1-cairo
    wayland-protocols libxkbcommon-dev fonts-ipafont-gothic)

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "vantrel: no display (neither WAYLAND_DISPLAY nor DISPLAY is set)." >&2
    echo "Run this from a desktop session, or start an X server first, e.g." >&2
    echo "  Xvfb :1 -screen 0 1920x1080x24 -noreset & DISPLAY=:1 $0" >&2
    exit 2
fi

require_packages "${packages[@]}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target vantrel --parallel "$(nproc)"
exec "$build/vantrel"
