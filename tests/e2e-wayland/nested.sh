# shellcheck shell=bash
# Compositors that run as windows of the scenario's headless sway, so that
# sway's seat (swaymsg, wtype) reaches them: cage, a wlroots kiosk with
# screencopy but no layer shell, and Weston, with neither, and with no portal
# on the bus or the real one. Sourced by tests/e2e-wayland/run.sh after lib.sh and portal.sh.

# A nested compositor is a client of sway, started directly so that $! is
# its own process id.
nested_command() {
    NESTED=(env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime"
        WAYLAND_DISPLAY=wayland-1 "${AS_USER[@]}")
}

stop_nested() {
    stop_pid "${NESTED_PID:-}"
    NESTED_PID=
}

needs_program() {
    command -v "$1" >/dev/null && return 0
    REASON="SKIP: $1 is not installed"
    return 2
}

# -- cage ----------------------------------------------------------------------------------

# cage takes the first free socket; sway's is wayland-1.
cage_socket() {
    local socket
    for socket in "$S"/runtime/wayland-[0-9]; do
        [[ -S "$socket" && "${socket##*/}" != wayland-1 ]] && basename "$socket" && return 0
    done
    return 1
}

cage_environment() {
    nested_command
    NESTED+=(env WLR_BACKENDS=wayland WLR_RENDERER=pixman)
}

# What cage's output shows, through screencopy on cage's own socket.
grim_cage() {
    client env WAYLAND_DISPLAY="$CAGE_SOCKET" grim -t png "$1" 2>/dev/null
}

cage_settled() {
    REFERENCE="$S/reference.png"
    grim_cage "$S/settling.png" && grim_cage "$REFERENCE" && same_picture "$S/settling.png" "$REFERENCE"
}

# cage as the kiosk of another program's fullscreen window (the peer, with
# its log in peer.log); the tool then comes as a second client of cage, as
# a program started from that kiosk would. sway gives cage's window the
# whole output at (0,0), so sway's pointer lands 1:1 on cage's output.
cage_desktop() {
    needs_program cage || return
    expect "headless sway starts with a pointer and a keyboard" start_sway 1280x1024 1 || return 1
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    cage_environment
    "${NESTED[@]}" cage -d -- "$PEER_BIN" fullscreen >>"$S/peer.log" 2>"$S/cage.log" &
    NESTED_PID=$!
    expect "cage starts nested in sway" wait_until 20 cage_socket || return 1
    CAGE_SOCKET="$(cage_socket)"
    expect "cage's program has the keyboard, fullscreen at sway's output size" \
        wait_until 20 peer_fills_cage || return 1
    # cage's window has the pointer only after a motion over it.
    cursor_to 600 500 && cursor_to 640 512 || return 1
    expect "cage's screen settles" wait_until 20 cage_settled || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY="$CAGE_SOCKET" "${AS_USER[@]}")
}

peer_fills_cage() { peer_has_keyboard && [[ "$(grep '^configured ' "$S/peer.log" | tail -n1)" == "configured 1280 1024" ]]; }

# No layer shell: the overlay is a fullscreen window of the tool, which cage
# puts over its program and gives the keyboard. The capture equals grim's
# picture of cage's output in the region.
scenario_cage_full_capture() {
    cage_desktop || return
    start_tool
    expect "the overlay takes the keyboard from cage's program" \
        wait_until 20 peer_lost_keyboard_or_tool_ended || return 1
    expect "the tool runs" tool_running || return 1
    select_region 10 20 110 70 || return 1
    expect_capture_of 100x50+10+20 || return 1
    expect "the overlay is gone while the editor runs" wait_until 10 peer_has_keyboard || return 1
    expect_clean_end || return 1
    expect "no button event reached cage's program" fails peer_buttons
}

peer_lost_keyboard_or_tool_ended() { peer_lost_keyboard || fails tool_running; }

# The tool as cage's one program, the way a kiosk runs it: cage's screen is
# empty (black) until the overlay shows the frozen screen with the hint text.
# cage does not pass on its program's status, so a shell beside the tool
# notes it.
scenario_cage_escape() {
    needs_program cage || return
    expect "headless sway starts with a pointer and a keyboard" start_sway 1280x1024 1 || return 1
    convert -size 1280x1024 xc:black "$S/black.png" || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 WLR_BACKENDS=wayland WLR_RENDERER=pixman
        "${AS_USER[@]}")
    start_in_session "$S/out" "$S/err" cage -d -- sh -c '"$0"; echo $? >"$1"' "$BIN" "$S/status"
    TOOL_PID=$STARTED_PID
    expect "cage starts nested in sway" wait_until 20 cage_socket || return 1
    CAGE_SOCKET="$(cage_socket)"
    expect "the overlay shows on cage's output" wait_until 20 cage_shows_something || return 1
    cp "$S/cage-screen.png" "$ARTIFACTS/cage-overlay.png"
    key Escape
    expect "cage ends with its program" wait_tool_end 20 || return 1
    expect "Escape ended the tool with status 0" test "$(cat "$S/status" 2>/dev/null)" == 0 ||
        return 1
    expect "no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started
}

cage_shows_something() {
    grim_cage "$S/cage-screen.png" && fails same_picture "$S/cage-screen.png" "$S/black.png"
}

# -- Weston ----------------------------------------------------------------------------------

# Weston 10 nested in sway dies (SIGSEGV in notify_keyboard_focus_in) when
# sway's seat already has a keyboard as it starts, so wayvnc's devices come
# after it. The tool and another program's window run on Weston's socket,
# wayland-2, in a session that names its desktop "weston", with a session bus
# that has no portal on it, or with `real-portal` one that starts the real
# xdg-desktop-portal and its back ends when asked, as a login session's does.
weston_desktop() {
    needs_program weston || return
    expect "headless sway starts" start_sway_without_devices 1280x1024 1 || return 1
    nested_command
    "${NESTED[@]}" weston --backend=wayland-backend.so --use-pixman --socket=wayland-2 \
        --width=1024 --height=768 --idle-time=0 >"$S/weston.log" 2>&1 &
    NESTED_PID=$!
    expect "Weston starts nested in sway" wait_until 20 test -S "$S/runtime/wayland-2" || return 1
    expect "sway's seat gets a pointer and a keyboard" start_seat_devices || return 1
    expect "Weston is still up" kill -0 "$NESTED_PID" || return 1
    if [[ "${1:-}" == real-portal ]]; then
        needs_program /usr/libexec/xdg-desktop-portal || return
        expect "a session bus starts that starts the real portal when asked" \
            start_weston_session_bus || return 1
    else
        expect "a private session bus starts, with no portal on it" start_private_bus || return 1
    fi
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    "${NESTED[@]}" env WAYLAND_DISPLAY=wayland-2 "$PEER_BIN" 64x64 >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    expect "another program's window on Weston has the keyboard" \
        wait_until 20 peer_has_keyboard || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-2 XDG_CURRENT_DESKTOP=weston
        DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS" "${AS_USER[@]}")
}

# The system's session bus configuration, with its service folders; what it
# starts inherits its environment. It stops as the private bus does.
start_weston_session_bus() {
    BUS_ADDRESS="unix:path=$S/runtime/bus"
    env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime" \
        XDG_CURRENT_DESKTOP=weston XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-2 \
        NO_AT_BRIDGE=1 GTK_A11Y=none "${AS_USER[@]}" \
        dbus-daemon --session --nofork --address="$BUS_ADDRESS" >"$S/session.log" 2>&1 &
    BUS_PID=$!
    wait_until 20 test -S "$S/runtime/bus"
}

# No route to the screen: the report says what Weston lacks and that no
# portal is there, and Return (typed into sway, which passes it to Weston)
# closes it.
scenario_weston_no_route() {
    weston_desktop || return
    start_tool
    expect "standard error names what the compositor lacks" wait_until 20 stderr_says \
        'offers no screencopy (zwlr_screencopy_manager_v1) and no layer shell (zwlr_layer_shell_v1)' ||
        return 1
    expect "and that there is no screenshot portal" \
        stderr_says 'no screenshot portal on the session bus' || return 1
    expect_report_closed_by_return weston-report
}

# The real portal exports its Screenshot interface, since GNOME's and KDE's
# back ends are installed, but neither is for Weston: asked, it would hand
# the request to GNOME's, which waits for GNOME Shell and never answers. The
# report comes at once, well before the 30 s the tool gives a slow portal,
# and says what the portal said and why it cannot serve.
scenario_weston_real_portal() {
    weston_desktop real-portal || return
    start_tool
    expect "standard error names what the compositor lacks, without the 30-s wait" \
        wait_until 20 stderr_says 'and no layer shell (zwlr_layer_shell_v1)' || return 1
    expect "and what the portal said: it offers screenshots" \
        stderr_says 'the screenshot portal offers screenshots (version [0-9]*), but' || return 1
    expect "and that none of its back ends is for Weston" \
        stderr_says 'none of its screenshot back ends is for this desktop (XDG_CURRENT_DESKTOP=weston)' ||
        return 1
    expect "the portal was not asked for a picture: none is left" \
        test -z "$(find "$S/home" -name 'Screenshot*.png')" || return 1
    expect_report_closed_by_return weston-real-portal-report
}

expect_report_closed_by_return() {
    expect "the report takes the keyboard" wait_until 20 peer_lost_keyboard || return 1
    screenshot "$1"
    key Return
    expect "Return closes the report; the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started
}
