# shellcheck shell=bash
# The overlay as fullscreen windows (the route for compositors without the
# layer shell), forced on sway and taken by itself on mutter. Sourced by
# tests/e2e-wayland/run.sh.

# On this route the overlay is a window of the tool in sway's tree, made
# fullscreen, and it takes the keyboard from the window beneath.
fullscreen_overlay_up() {
    peer_lost_keyboard &&
        [[ "$(tree | jq --argjson pid "$TOOL_PID" \
            'first(.. | objects | select(.pid == $pid) | .fullscreen_mode)')" == 1 ]]
}

wait_for_fullscreen_overlay() {
    wait_until 20 fullscreen_overlay_up_or_tool_ended
    expect "the overlay is a fullscreen window of the tool with the keyboard" \
        fullscreen_overlay_up
}
fullscreen_overlay_up_or_tool_ended() { fullscreen_overlay_up || fails tool_running; }

force_fullscreen_overlay() {
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 VANTREL_WAYLAND_OVERLAY=fullscreen
        "${AS_USER[@]}")
}

scenario_fullscreen_escape() {
    desktop 1280x1024 1 && with_peer || return 1
    force_fullscreen_overlay
    start_tool
    wait_for_fullscreen_overlay || return 1
    screenshot fullscreen-overlay
    key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "the window beneath has the keyboard again" wait_until 10 peer_has_keyboard
}

# The whole run through the fullscreen windows; the point (1279,1023) lies on
# the output's last column and row, beyond the overlay window, and is no
# corner of the selection.
scenario_fullscreen_full_run() {
    desktop 1280x1024 1 && with_peer || return 1
    force_fullscreen_overlay
    start_tool
    wait_for_fullscreen_overlay || return 1
    click_at 1279 1023 button1 || return 1
    select_region 10 20 110 70 || return 1
    expect_capture_of 100x50+10+20 || return 1
    expect "the overlay is gone while the editor runs" wait_until 10 peer_has_keyboard || return 1
    expect_clean_end
}

# -- On headless mutter: no layer shell, no screencopy -----------------------------------------

# mutter with one 1280x720 monitor on a bus of the scenario's own, with the
# stand-in portal (a picture the screen does not show) and the remote
# desktop input; another program's window has the keyboard. The tool takes
# its routes by itself.
mutter_desktop() {
    expect "a private session bus starts" start_private_bus || return 1
    PORTAL_PICTURE="$WORK/portal-1280x720.png"
    [[ -e "$PORTAL_PICTURE" ]] ||
        convert -seed 7 -size 1280x720 plasma:fractal -depth 8 png24:"$PORTAL_PICTURE"
    chmod 644 "$PORTAL_PICTURE"
    expect "the stand-in portal owns its name" start_fake_portal "$PORTAL_PICTURE" success ||
        return 1
    expect "headless mutter starts" start_mutter_on_bus 1280x720 || return 1
    expect "mutter takes input from its remote desktop interface" start_mutter_input || return 1
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    "${ON_BUS[@]}" "$PEER_BIN" 64x64 >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    expect "another program's window has the keyboard" wait_until 20 peer_has_keyboard || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
        VANTREL_PORTAL_WAIT_MS=5000 "${AS_USER[@]}")
}

# The overlay's window takes the keyboard from the window beneath.
wait_for_mutter_overlay() {
    wait_until 30 overlay_or_tool_ended_on_mutter
    expect "the overlay takes the keyboard" peer_lost_keyboard
}
overlay_or_tool_ended_on_mutter() { peer_lost_keyboard || fails tool_running; }

scenario_mutter_escape() {
    mutter_desktop || return 1
    start_tool
    wait_for_mutter_overlay || return 1
    expect "the screen was read through the portal" grep -q '^request 1 ' "$S/portal.log" ||
        return 1
    mutter_input key escape || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "the window beneath has the keyboard again" wait_until 10 peer_has_keyboard
}

scenario_mutter_full_run() {
    mutter_desktop || return 1
    start_tool
    wait_for_mutter_overlay || return 1
    # The first motion only makes mutter's virtual pointer; it is not where it was sent.
    mutter_input goto 600 400 && mutter_input sleep 500 || return 1
    mutter_input goto 10 20 && mutter_input click left || return 1
    mutter_input move 50 25 && mutter_input move 50 25 && mutter_input click left || return 1
    REFERENCE="$PORTAL_PICTURE"
    expect_capture_of 100x50+10+20 || return 1
    expect "no file of the portal's left" fails portal_files_left || return 1
    expect_clean_end
}
