# shellcheck shell=bash
# A headless KWin session for one scenario: a system bus, a session bus that
# starts the real screenshot portal (xdg-desktop-portal with its KDE back
# end) on demand, KWin on both, and the means to drive and look at it: the
# pointer and keyboard through KWin's fake input protocol (KwinInput),
# KWin's own list of its windows through its scripting interface, and
# pictures of the screen from the portal itself. Sourced by
# tests/e2e-kde/run.sh after tests/e2e-wayland/lib.sh, which gives AS_USER,
# give_to_user, wait_until, stop_pid and same_picture.
#
# KDE_PROGRAMS names the folder that holds the copy of kwin_wayland and
# KwinInput, and KDE_SHARE the data folder whose desktop entry grants
# KwinInput the fake input protocol.

source "$(dirname "${BASH_SOURCE[0]}")/../lib/input-pipe.sh"
KDE_SYSTEM_BUS_CONFIG="$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e-wayland/programs" && pwd)/private-bus.conf"
KDE_WIDTH=1280
KDE_HEIGHT=720

# KWin shows fake input only to a program whose desktop entry, found on
# XDG_DATA_DIRS, names it in Exec= and asks for the protocol.
write_input_entry() {
    mkdir -p "$KDE_SHARE/applications"
    cat >"$KDE_SHARE/applications/vantrel-kwin-input.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vantrel test input
Exec=$KDE_PROGRAMS/KwinInput
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
ENTRY
    chmod -R a+rX "$KDE_SHARE"
}

# The words that run a program of the session as the desktop's user, with
# what a Plasma session sets; the portals that the session bus starts
# inherit it. Not a function: "${KDE_SESSION[@]}" program & must leave the
# program's own process id in $!. KWin's pointer is one transparent pixel
# (see make_invisible_cursor_theme): the portal's pictures include it.
kde_session_command() {
    KDE_SESSION=(env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime"
        XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
        XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-1
        XDG_DATA_DIRS="$KDE_SHARE:/usr/share"
        XCURSOR_PATH="$CURSOR_THEMES" XCURSOR_THEME=vantrel-invisible XCURSOR_SIZE=24
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$S/system-bus/socket"
        DBUS_SESSION_BUS_ADDRESS="$KDE_BUS_ADDRESS" "${AS_USER[@]}")
}

# Starts both buses and KWin with one virtual output; sets SYSTEM_BUS_PID,
# KDE_BUS_PID, KWIN_PID and KDE_BUS_ADDRESS. KWin and the portals look for
# services on the system bus too; a private one that lets everyone in and
# has none keeps them off the machine's.
start_kwin() {
    KDE_BUS_ADDRESS="unix:path=$S/runtime/bus"
    kde_session_command
    mkdir -p "$S/system-bus"
    chmod 755 "$S/system-bus"
    dbus-daemon --config-file="$KDE_SYSTEM_BUS_CONFIG" --nofork \
        --address="unix:path=$S/system-bus/socket" >"$S/system-bus.log" 2>&1 &
    SYSTEM_BUS_PID=$!
    give_to_user "$S"
    "${KDE_SESSION[@]}" dbus-daemon --session --nofork --address="$KDE_BUS_ADDRESS" \
        >"$S/session-bus.log" 2>&1 &
    KDE_BUS_PID=$!
    wait_until 20 test -S "$S/system-bus/socket" || return 1
    wait_until 20 on_kde_bus org.freedesktop.DBus || return 1
    "${KDE_SESSION[@]}" "$KDE_PROGRAMS/kwin_wayland" --virtual --width "$KDE_WIDTH" \
        --height "$KDE_HEIGHT" --socket wayland-1 --no-lockscreen --no-global-shortcuts \
        --no-kactivities >"$S/kwin.log" 2>&1 &
    KWIN_PID=$!
    wait_until 60 test -S "$S/runtime/wayland-1" || return 1
    wait_until 30 on_kde_bus org.kde.KWin
}

on_kde_bus() {
    [[ "$("${KDE_SESSION[@]}" gdbus call --session --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "$1" \
        2>/dev/null)" == "(true,)" ]]
}

# The portals the bus started leave when it goes; the document portal's
# file system in the runtime folder goes with them, and the folder can only
# be removed after that.
stop_kwin() {
    stop_kwin_input
    stop_pid "${KWIN_PID:-}"
    KWIN_PID=
    stop_pid "${KDE_BUS_PID:-}"
    KDE_BUS_PID=
    stop_pid "${SYSTEM_BUS_PID:-}"
    SYSTEM_BUS_PID=
    [[ -n "${S:-}" ]] && wait_until 20 fails mountpoint -q "$S/runtime/doc"
    return 0
}

# -- Input: KwinInput on a pipe that stays open ----------------------------------------------

start_kwin_input() { start_input_program "${KDE_SESSION[@]}" "$KDE_PROGRAMS/KwinInput"; }
stop_kwin_input() { stop_input_program; }

# kwin_input COMMAND...: one command (see KwinInput.cpp), once KWin has taken
# it; fails when KwinInput reports an error.
kwin_input() { input_command "$@"; }

# Two separate clicks of the left button, the pointer passing through the
# middle on its way, as a hand would move it.
kwin_select() {
    local x0="$1" y0="$2" x1="$3" y1="$4"
    kwin_input goto "$x0" "$y0" && kwin_input click left &&
        kwin_input goto $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) &&
        kwin_input goto "$x1" "$y1" && kwin_input click left
}

# -- KWin's windows, as KWin sees them ------------------------------------------------------

# One line of JSON a window: its process, caption, whether KWin may frame
# it (noBorder), and the frame and the client's buffer on the screen as
# [x, y, width, height]. A script that KWin runs prints them to its log,
# between lines that carry a mark of this call: the script's own name, new
# for every call (callers run this in subshells, so no counter would do).
kwin_windows() {
    local script mark
    script="$(mktemp "$S/windows-XXXXXXXX.js")" || return 1
    mark="$(basename "$script" .js)"
    cat >"$script" <<SCRIPT
var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {
    var w = windows[i], f = w.frameGeometry, b = w.bufferGeometry;
    print("$mark " + JSON.stringify({pid: w.pid, caption: w.caption, noBorder: w.noBorder,
        active: w.active, frame: [f.x, f.y, f.width, f.height],
        buffer: [b.x, b.y, b.width, b.height]}));
}
print("$mark end");
SCRIPT
    chmod 644 "$script"
    kwin_call /Scripting org.kde.kwin.Scripting.loadScript "$script" "$mark" &&
        kwin_call /Scripting org.kde.kwin.Scripting.start || return 1
    wait_until 10 grep -qx "js: $mark end" "$S/kwin.log" || return 1
    kwin_call /Scripting org.kde.kwin.Scripting.unloadScript "$mark"
    sed -n "s/^js: $mark {/{/p" "$S/kwin.log"
}

kwin_call() {
    "${KDE_SESSION[@]}" gdbus call --session --dest org.kde.KWin --object-path "$1" \
        --method "$2" "${@:3}" >/dev/null
}

# The first window of that caption (and of that process, if given), or nothing.
kwin_window() {
    kwin_windows | jq -c --arg caption "$1" --arg pid "${2:-}" \
        'select(.caption == $caption and ($pid == "" or (.pid | tostring) == $pid))' | head -n1
}

kwin_window_shown() { [[ -n "$(kwin_window "$@")" ]]; }

# KWin frames the window (server-side decoration): its frame holds the
# client's buffer with a title bar above it.
kwin_framed() {
    jq -e '(.noBorder | not) and .frame[1] < .buffer[1] and .frame[3] > .buffer[3] and
        .frame[0] <= .buffer[0] and .frame[2] >= .buffer[2]' <<<"$1" >/dev/null
}

# "WxH+X+Y" of the part of the frame above the buffer: the title bar.
kwin_title_bar_area() {
    jq -r '"\(.frame[2])x\(.buffer[1] - .frame[1])+\(.frame[0])+\(.frame[1])"' <<<"$1"
}

# -- Pictures from the portal ----------------------------------------------------------------

# portal_shot FILE: the screen as the screenshot portal gives it to any
# program of the session that asks without a dialog. The portal saves it in
# ~/Pictures whether or not the caller waits for its answer; the file is
# moved to FILE once it is complete.
portal_shot() {
    "${KDE_SESSION[@]}" gdbus call --session --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.portal.Screenshot.Screenshot "" "{'interactive': <false>}" \
        >/dev/null || return 1
    PORTAL_SAVED_SIZE=
    wait_until 30 portal_saved || return 1
    mv "$PORTAL_SAVED" "$1"
}

# The portal's file is there, of the same size as at the last look, and
# decodes whole at the screen's size.
portal_saved() {
    local size
    PORTAL_SAVED="$(compgen -G "$S/home/Pictures/Screenshot_*.png" | head -n1)" || return 1
    size="$(stat -c %s "$PORTAL_SAVED" 2>/dev/null)" || return 1
    [[ "$size" == "$PORTAL_SAVED_SIZE" ]] || {
        PORTAL_SAVED_SIZE="$size"
        return 1
    }
    [[ "$(convert "$PORTAL_SAVED" -format '%wx%h' info: 2>&1)" == "${KDE_WIDTH}x$KDE_HEIGHT" ]]
}

# Files in ~/Pictures (or a Screenshot file in HOME), the portal's leavings.
portal_files_in_home() {
    [[ -n "$(find "$S/home" -maxdepth 2 -name 'Screenshot*' -print -quit 2>/dev/null)" ]]
}

# REFERENCE: the portal's picture of the screen once two in a row agree.
kde_screen_settled() {
    REFERENCE="$S/reference.png"
    portal_shot "$S/settling.png" && portal_shot "$REFERENCE" &&
        same_picture "$S/settling.png" "$REFERENCE"
}
