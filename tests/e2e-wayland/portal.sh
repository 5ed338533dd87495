# shellcheck shell=bash
# The screenshot portal's stand-in on a session bus of the scenario's own,
# and a headless mutter on that bus, driven through its remote desktop
# interface. Sourced after lib.sh, which gives S (the scenario's folder),
# AS_USER, give_to_user, wait_until and stop_pid. PORTAL_PROGRAMS names the
# folder that holds FakePortal and MutterInput where the user can run them.

source "$(dirname "${BASH_SOURCE[0]}")/../lib/input-pipe.sh"
PORTAL_BUS_CONFIG="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/programs/private-bus.conf"

# Starts a bus with no service folders, so nothing on it starts by itself;
# sets BUS_PID and BUS_ADDRESS. It lets every user connect, and lets
# everything through, eavesdropping included. Its socket, address and log
# lie in FOLDER (default: the scenario's).
# Usage: start_private_bus [FOLDER]
start_private_bus() {
    local folder="${1:-$S}"
    mkdir -p "$folder/bus"
    chmod 755 "$folder/bus"
    dbus-daemon --config-file="$PORTAL_BUS_CONFIG" --nofork --address="unix:dir=$folder/bus" \
        --print-address=1 >"$folder/bus.address" 2>"$folder/bus.log" &
    BUS_PID=$!
    wait_until 20 test -s "$folder/bus.address" || return 1
    BUS_ADDRESS="$(head -n1 "$folder/bus.address")"
    on_bus_command
}

# What the bus started ends with it; the document portal's file system in
# the runtime folder, when the real portal started it, goes a moment later.
stop_private_bus() {
    stop_pid "${BUS_PID:-}"
    BUS_PID=
    if [[ -n "${S:-}" ]]; then wait_until 20 fails mountpoint -q "$S/runtime/doc"; fi
}

# The words that run a program on the scenario's bus as the compositor's
# user. Not a function: "${ON_BUS[@]}" program & must leave the program's own
# process id in $!, so that stopping it stops the program.
on_bus_command() {
    ON_BUS=(env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime"
        WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS" "${AS_USER[@]}")
}

# start_fake_portal PNG ANSWER [DELAY_MS]: the stand-in, answering every
# request as ANSWER says (see FakePortal.cpp), with the files it makes in
# $S/portal-files. Runs as the tool's user, as a desktop's portal does, so
# that its files are the user's. Sets PORTAL_PID; its log is $S/portal.log.
start_fake_portal() {
    mkdir -p "$S/portal-files"
    : >"$S/portal.log"
    give_to_user "$S/portal-files" "$S/portal.log"
    "${ON_BUS[@]}" "$PORTAL_PROGRAMS/FakePortal" --png "$1" --dir "$S/portal-files" --answer "$2" \
        --delay "${3:-0}" >>"$S/portal.log" 2>&1 &
    PORTAL_PID=$!
    wait_until 20 grep -qx ready "$S/portal.log"
}

stop_fake_portal() {
    stop_pid "${PORTAL_PID:-}"
    PORTAL_PID=
}

portal_files_left() { [[ -n "$(ls -A "$S/portal-files" 2>/dev/null)" ]]; }
portal_requests() { grep -c '^request ' "$S/portal.log"; }

# start_mutter_on_bus WxH: headless mutter with one virtual monitor, on the
# scenario's bus; its Wayland socket is $S/runtime/wayland-1. Sets MUTTER_PID.
start_mutter_on_bus() {
    give_to_user "$S"
    "${ON_BUS[@]}" mutter --headless --wayland --no-x11 --virtual-monitor "$1" \
        --wayland-display=wayland-1 >"$S/mutter.log" 2>&1 &
    MUTTER_PID=$!
    wait_until 60 test -S "$S/runtime/wayland-1" || return 1
    wait_until 30 mutter_offers_input
}

mutter_offers_input() {
    "${ON_BUS[@]}" gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
        --object-path /org/gnome/Mutter/RemoteDesktop >/dev/null 2>&1
}

stop_mutter_on_bus() {
    stop_mutter_input
    stop_pid "${MUTTER_PID:-}"
    MUTTER_PID=
}

# One remote desktop session for the whole scenario, through the pipe that
# tests/lib/input-pipe.sh keeps open.
start_mutter_input() { start_input_program "${ON_BUS[@]}" "$PORTAL_PROGRAMS/MutterInput"; }
stop_mutter_input() { stop_input_program; }

# mutter_input COMMAND...: one command (see MutterInput.cpp), waiting until
# mutter has taken it; fails when MutterInput reports an error.
mutter_input() { input_command "$@"; }
