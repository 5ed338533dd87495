# shellcheck shell=bash
# Helpers for driving the real vantrel.exe under Wine on Xvfb with xdotool.
# Sourced by tests/e2e/run.sh and bench/run.sh.

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO_ROOT="$(cd "$E2E_DIR/../.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$REPO_ROOT/build-win}"

# Runs a Wine command in the given prefix with the environment that makes
# Japanese titles and texts come out right. WINE_RUNNER may hold a command
# that runs it as another user.
WINE_RUNNER=()
wine_in() {
    local prefix
    prefix="$(realpath -m "$1")"
    shift
    env WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 "${WINE_RUNNER[@]}" "$@"
}

# Z:\-style Windows path of a Linux path.
winpath() {
    local path
    path="$(realpath -m "$1")"
    printf 'Z:%s' "${path//\//\\}"
}

source "$E2E_DIR/../lib/xserver.sh"

# A fresh Wine prefix with the settings a Japanese desktop needs.
make_prefix() {
    local prefix="$1"
    wine_in "$prefix" wineboot -i >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic\0ipag.ttf,IPAGothic' /f >/dev/null 2>&1
    wine_in "$prefix" wineserver -w
}

# Debian's Wine keeps its servers' sockets in a /tmp/wine-XXXXXX directory
# that it names in the prefix; it outlives the servers, so remove it.
remove_server_directory() {
    local prefix="$1" name
    name="$(cat "$prefix/wineserver" 2>/dev/null)" || return 0
    wine_in "$prefix" wineserver -k 2>/dev/null
    [[ "$name" =~ ^wine-[A-Za-z0-9]{6}$ ]] && rm -rf "${TMPDIR:-/tmp}/$name"
    return 0
}

# Registers a program for .bmp files, or removes every .bmp association.
associate_bmp() {
    local prefix="$1" program="$2"
    wine_in "$prefix" wine reg add 'HKCR\.bmp' /ve /d VantrelTestPicture /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKCR\VantrelTestPicture\shell\open\command' /ve \
        /d "\"$(winpath "$program")\" \"%1\"" /f >/dev/null 2>&1
}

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
