# shellcheck shell=bash
# Helpers for driving the real vantrel.exe under Wine on Xvfb with xdotool.
# Sourced by tests/e2e/run.sh and bench/run.sh.

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO_ROOT="$(cd "$E2E_DIR/../.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$REPO_ROOT/build-win}"

source "$REPO_ROOT/scripts/lib/wine.sh"
source "$E2E_DIR/../lib/xserver.sh"

# Debian's Wine keeps its servers' sockets in a /tmp/wine-XXXXXX directory
# that it names in the prefix; it outlives the servers, so remove it.
remove_server_directory() {
    local prefix="$1" name
    name="$(cat "$prefix/wineserver" 2>/dev/null)" || return 0
    wine_in "$prefix" wineserver -k 2>/dev/null
    [[ "$name" =~ ^wine-[A-Za-z0-9]{6}$ ]] && rm -rf "${TMPDIR:-/tmp}/$name"
    return 0
}

# Removes every .bmp association.
dissociate_bmp() {
    local prefix="$1"
    wine_in "$prefix" wine reg delete 'HKCR\.bmp' /f >/dev/null 2>&1 || true
}

# Visible X windows whose title is exactly the given text.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null
}

# "x y width height" of an X window.
window_geometry() {
    xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}

# The overlay: a visible window titled "Vantrel" that covers the screen
# but its last column and row. Prints its id.
find_overlay() {
    local id
    for id in $(windows_named Vantrel); do
        if [[ "$(window_geometry "$id")" == "0 0 $((SCREEN_W - 1)) $((SCREEN_H - 1))" ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# A visible window titled "Vantrel" that is not the overlay (a message box).
find_message_box() {
    local id
    for id in $(windows_named Vantrel); do
        if [[ "$(window_geometry "$id")" != "0 0 $((SCREEN_W - 1)) $((SCREEN_H - 1))" ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
