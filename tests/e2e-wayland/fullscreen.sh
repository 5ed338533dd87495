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

# -- On headless mutter (mutter_desktop in run.sh) ---------------------------------------------

# Two clicks through mutter's remote desktop input on the fullscreen overlay
# over the portal's picture: the bitmap is that picture's region.
scenario_mutter_full_run() {
    mutter_desktop success || return 1
    start_tool
    mutter_overlay_up || return 1
    # The first motion only makes mutter's virtual pointer; it is not where it was sent.
    mutter_input goto 600 400 && mutter_input sleep 500 || return 1
    mutter_input goto 10 20 && mutter_input click left || return 1
    mutter_input move 50 25 && mutter_input move 50 25 && mutter_input click left || return 1
    REFERENCE="$S/portal.png"
    expect_capture_of 100x50+10+20 || return 1
    expect "no file of the portal's left" fails portal_files_left || return 1
    expect_clean_end
}
