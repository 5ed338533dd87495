#!/usr/bin/env bash
# Builds vantrel.exe and runs it under Wine on the current X display (the
# Windows build; scripts/run.sh runs the native Linux program).
#
# Installs what is missing (as root, or through sudo), keeps its own Wine
# prefix (VANTREL_WINEPREFIX, by default ~/.local/share/vantrel/wineprefix)
# with the Japanese font settings the program's texts need, and puts the
# program in that prefix's "Program Files\Vantrel", where it keeps its
# settings file. VANTREL_BMP_EDITOR may name a Windows program (a Linux path
# to an .exe) to register as the editor for bitmap files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/packages.sh"
. "$root/scripts/lib/wine.sh"
packages=(g++-mingw-w64-x86-64 cmake make wine64 wine fonts-ipafont-gothic)

if [[ -z "${DISPLAY:-}" ]]; then
    echo "vantrel: no X display (DISPLAY is empty)." >&2
    echo "Run this from a desktop session, or start an X server first, e.g." >&2
    echo "  Xvfb :1 -screen 0 1280x1024x24 -noreset & DISPLAY=:1 $0" >&2
    exit 2
fi

prepare_prefix() {
    [[ -f "$prefix/.vantrel-ready" ]] && return 0
    echo "preparing the Wine prefix $prefix (once)"
    mkdir -p "$prefix"
    make_prefix "$prefix"
    touch "$prefix/.vantrel-ready"
}

require_packages "${packages[@]}"
bash "$root/scripts/build-windows.sh"

prefix="$(realpath -m "${VANTREL_WINEPREFIX:-$HOME/.local/share/vantrel/wineprefix}")"
prepare_prefix
[[ -n "${VANTREL_BMP_EDITOR:-}" ]] && associate_bmp "$prefix" "$VANTREL_BMP_EDITOR"

program_dir="$prefix/drive_c/Program Files/Vantrel"
mkdir -p "$program_dir"
cp "${VANTREL_BUILD_DIR:-$root/build-win}/vantrel.exe" "$program_dir/"
set +e
wine_in "$prefix" wine "$program_dir/vantrel.exe"
status=$?
wine_in "$prefix" wineserver -w
exit "$status"
