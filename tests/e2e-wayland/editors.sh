# shellcheck shell=bash
# Debian's eog (a Wayland client) and GIMP (an X11 one, on XWayland) as the
# default for image/bmp, as a user of a sway desktop meets them: a session
# bus of the scenario's own, the editor either started by the tool or already
# running. Sourced by tests/e2e-wayland/run.sh after tests/lib/real-editors.sh.

# The view whose title names the bitmap, as JSON, or nothing.
editor_view() {
    tree | jq -c 'first(.. | objects | select(.pid != null and ((.name // "") | contains("Qel"))))'
}

# Its pixels in grim's picture of the layout.
editor_window_shot() {
    local area
    area="$(editor_view | jq -r '"\(.rect.width)x\(.rect.height)+\(.rect.x)+\(.rect.y)"')"
    [[ "$area" =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]] && grim_all "$S/layout.png" &&
        convert "$S/layout.png" -crop "$area" +repage "$1"
}

# sway asks the window to close, as its title bar's button would.
close_editor_window() { sway_msg '[title="Qel"] kill'; }

# The scenario's desktop and session for NAME: sway (with XWayland for
# GIMP), a bus, NAME the default for image/bmp, and the tool and the editor
# given the display, the bus and the editor's profile. X11 windows float at
# the size they ask for, as on an X11 desktop: GIMP, tiled over the output
# once it has drawn the picture, leaves part of its canvas unpainted.
editor_session() {
    local name="$1" x_display=()
    if [[ "$name" == gimp ]]; then
        desktop 1280x1024 1 "xwayland force" 'for_window [shell="xwayland"] floating enable' ||
            return 1
        local display
        display="$(xwayland_display)"
        expect "XWayland runs beside sway" test -n "$display" || return 1
        x_display=(DISPLAY="$display")
    else
        desktop 1280x1024 1 || return 1
    fi
    expect "a private session bus starts" start_private_bus || return 1
    choose_installed_editor "$name" "$WORK"
    give_to_user "$S" "$WORK/gimp"
    RUNNER=(env -u DISPLAY "${x_display[@]}" WAYLAND_DISPLAY=wayland-1
        DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS" "${EDITOR_ENV[@]}" "${AS_USER[@]}")
}

# Another program's window that has the keyboard until the overlay takes it,
# in a corner out of the way of the editor's window; then REFERENCE, the
# screen before the tool starts, and CAPTURE, its (10,20) 100x50, which must
# be the background there, no part of a window.
peer_and_capture() {
    expect "another program's window has the keyboard" start_peer 64x64 || return 1
    sway_msg "[pid=$PEER_PID] move position 1200 16"
    expect "the screen settles" wait_until 20 screen_settled || return 1
    expect "the region to capture shows the background, no window" \
        same_area "$REFERENCE" "$BACKGROUND" 100x50+10+20 || return 1
    CAPTURE="$S/capture.png"
    convert "$REFERENCE" -crop 100x50+10+20 +repage "$CAPTURE"
}

editor_has_window() {
    [[ -n "$(tree | jq --argjson pid "$1" 'first(.. | objects | select(.pid == $pid))')" ]]
}

# The running editor's window floating off the region to be captured (sway
# would tile it over the whole output).
move_running_editor_aside() {
    expect "it floats at (440,400), 800x600" sway_msg "[pid=$RUNNING_EDITOR] floating enable," \
        "resize set 800 600, move position 440 400"
}

# The tool up over a settled screen and the region picked, for the
# scenarios in real-editors.sh.
capture_for_editor() {
    peer_and_capture || return 1
    start_tool
    wait_for_overlay || return 1
    select_region 10 20 110 70
}
