#!/usr/bin/env bash
# End-to-end tests of the native Linux vantrel on Wayland: every scenario on
# its own headless sway (run as "nobody" when we are root), driven with
# swaymsg and wtype, checked against grim's pictures, sway's tree and the log
# of a window of another program beneath. Our test editor is the default
# application for image/bmp through a desktop entry and mimeapps.list in the
# scenario's own XDG folders.
#
#   bash tests/e2e-wayland/run.sh [filter]
#
# filter: run only the scenarios whose name contains it.
# VANTREL_BIN: the program to test (default: the build's own, built here).
# VANTREL_BUILD_DIR: the CMake build folder (default: build/).
# Prints PASS/FAIL/SKIP per scenario; exits non-zero when any scenario fails.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../lib/linux-suite.sh" "$@"
source "$HERE/lib.sh"
source "$HERE/portal.sh"
source "$HERE/fullscreen.sh"
source "$HERE/frames.sh"
source "$HERE/nested.sh"
source "$HERE/../lib/real-editors.sh"
source "$HERE/editors.sh"

cleanup() {
    [[ -n "${S:-}" ]] && end_scenario
    [[ -n "${WORK:-}" && -d "$WORK" ]] && rm -rf "$WORK"
}

# -- One scenario's world -----------------------------------------------------------------

begin_scenario() {
    S="$WORK/$1"
    make_tool_folders "$EDITOR_BIN"
    give_to_user "$S"
    # The tool runs as the compositor's user, on Wayland alone unless a
    # scenario says otherwise.
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 "${AS_USER[@]}")
}

end_scenario() {
    find "$S" -name TestEditor -execdir touch quit \; 2>/dev/null
    stop_editors
    [[ -n "${TOOL_PID:-}" ]] && tool_running && stop_pid "$TOOL_PID"
    TOOL_PID=
    stop_peer
    stop_nested
    stop_sway
    stop_mutter_on_bus
    stop_fake_portal
    stop_private_bus
    S=
}

# A sway of that mode and scale (further arguments: lines of its
# configuration) showing a noise background.
desktop() {
    expect "headless sway starts with a pointer and a keyboard" start_sway "$@" || return 1
    paint_background HEADLESS-1 "$1" a || return 1
    expect "the background is shown" wait_until 20 output_shows HEADLESS-1 "$BACKGROUND"
}

# A window of another program that has the keyboard until the overlay takes
# it; then REFERENCE, grim's picture of the layout before the tool starts,
# once the screen has settled.
with_peer() {
    expect "another program's window has the keyboard" start_peer "${1:-64x64}" || return 1
    expect "the screen settles" wait_until 20 screen_settled || return 1
}

screen_settled() {
    REFERENCE="$S/reference.png"
    grim_all "$S/settling.png" && grim_all "$REFERENCE" && same_picture "$S/settling.png" "$REFERENCE"
}

# The overlay is a layer surface with the keyboard to itself: the window
# beneath loses the keyboard, and no window of the tool appears in sway's
# tree. Where the pointer lies on that window, the part of the overlay on its
# output takes the pointer too.
overlay_up() { peer_lost_keyboard && fails peer_has_pointer; }

overlay_up_or_tool_ended() { overlay_up || fails tool_running; }

wait_for_overlay() {
    wait_until 20 overlay_up_or_tool_ended
    expect "the overlay takes the keyboard" overlay_up || return 1
    expect "the overlay is no window of sway's tree" no_view_of_tool
}

no_view_of_tool() {
    [[ "$(tree | jq --argjson pid "$TOOL_PID" '[.. | objects | select(.pid == $pid)] | length')" == 0 ]]
}

# The tool holds a connection to sway: one of its sockets is the client's end
# of a connection sway accepted on its Wayland socket (ss names that by
# sway's path and the peer's inode).
tool_connected_to_sway() {
    local inodes
    inodes="$(find "/proc/$TOOL_PID/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')"
    [[ -n "$inodes" ]] &&
        ss -xn | awk -v path="$S/runtime/wayland-1" '$5 == path { print $8 }' | grep -qxF "$inodes"
}

# Two separate clicks: anchor at the first point, move through the middle to
# the second, press there. The release is left to the caller.
select_and_press() {
    local x0="$1" y0="$2" x1="$3" y1="$4"
    click_at "$x0" "$y0" button1 &&
        cursor_to $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) &&
        cursor_to "$x1" "$y1" &&
        press button1
}

select_region() { select_and_press "$@" && release button1; }

# The editor has the bitmap; it equals the reference's part WxH+X+Y.
expect_capture_of() {
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "Qel….tmp (empty) and Qel….tmp.bmp exist while the editor runs" expect_temp_pair ||
        return 1
    expect "editor gets exactly one argument, the bitmap" editor_got_only_bitmap || return 1
    expect "bitmap equals grim's $1 of the screen before (compare -metric AE 0)" \
        same_as_crop "$EDITOR_DIR/copy.bmp" "$REFERENCE" "$1" || return 1
}

expect_clean_end() {
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files
}

screenshot() { grim_all "$S/shot.png" && cp "$S/shot.png" "$ARTIFACTS/$1.png"; }

# -- Scenarios --------------------------------------------------------------------------------

scenario_first_start() {
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    expect "settings file created as 30 0D 0A" file_bytes_are "$SETTINGS" "30 0d 0a" || return 1
    screenshot overlay
    key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "the window beneath has the keyboard again" wait_until 10 peer_has_keyboard
}

# The countdown is a window of the designed size with a title bar from sway;
# it is gone, and not in the frozen picture, once the overlay is up.
# The tool started with a countdown of that many milliseconds, which is up.
start_with_countdown() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '%s' "$1" >"$SETTINGS"
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    expect "countdown window 残り時間 appears" wait_until 20 view_shown '残り時間'
}

scenario_countdown() {
    start_with_countdown 2000 || return 1
    local area
    area="$(view_area '残り時間')"
    expect "sway places it" test -n "$area" || return 1
    expect "its content is 68x34" \
        test "$(view_field '残り時間' '"\(.window_rect.width)x\(.window_rect.height)"')" == 68x34 ||
        return 1
    expect "sway draws its title bar (server-side decoration)" \
        test "$(view_field '残り時間' .border)" == normal || return 1
    screenshot countdown
    expect "the countdown closes" wait_until 20 view_gone '残り時間' || return 1
    expect "the overlay comes up" wait_until 20 frozen_screen_shown || return 1
    expect "neither the countdown nor its title bar is in the frozen picture" \
        same_area "$S/frozen.png" "$REFERENCE" "$area" || return 1
    expect "settings rewritten as 32 30 30 30 0D 0A" file_bytes_are "$SETTINGS" "32 30 30 30 0d 0a" ||
        return 1
    key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

# The overlay holds the keyboard and shows the hint text, so the screen
# differs from the reference; frozen.png is grim's picture of it.
frozen_screen_shown() {
    overlay_up && grim_all "$S/frozen.png" && fails same_picture "$S/frozen.png" "$REFERENCE"
}

# A fullscreen window of another program lies beneath; the release of the
# second click must not reach it once the overlay has gone.
scenario_full_run() {
    desktop 1280x1024 1 && with_peer fullscreen || return 1
    start_tool
    wait_for_overlay || return 1
    expect "the tool is connected to sway while the overlay is up" tool_connected_to_sway ||
        return 1
    select_and_press 10 20 110 70 || return 1
    screenshot overlay-with-rubber-band
    # A tool that ends the selection on the press lets the window beneath
    # have the keyboard and pointer back before the release: give it time.
    wait_until 3 peer_has_keyboard
    release button1
    expect_capture_of 100x50+10+20 || return 1
    expect "the overlay is gone while the editor runs" wait_until 10 peer_has_keyboard || return 1
    expect "tool waits for the editor" tool_running || return 1
    expect "the tool closes its connection to sway while the editor runs" \
        wait_until 5 fails tool_connected_to_sway || return 1
    expect "no button event reached the window beneath" fails peer_buttons || return 1
    expect_clean_end || return 1
    click_at 300 300 button1
    expect "a click now reaches the window beneath (the log above was live)" \
        wait_until 10 peer_clicked || return 1
}

peer_clicked() { [[ "$(peer_buttons)" == $'button 272 press\nbutton 272 release' ]]; }

scenario_right_click_idle() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf ' -20' >"$SETTINGS"
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    click_at 300 300 button3
    expect_cancelled_end "$SETTINGS" "2d 32 30 0d 0a"
}

# A right click while selecting drops the rectangle: the next left click
# anchors a new one. Had it been ignored, the capture would span from
# (300,300); had it ended the tool, there would be none.
scenario_right_click_drops() {
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    click_at 300 300 button1
    click_at 320 330 button3
    select_region 10 20 110 70 || return 1
    expect_capture_of 100x50+10+20 || return 1
    expect_clean_end
}

# The hint text takes the pointer: a right press on it is dropped, where it
# would end the tool. After a move to (300,300) it stands in the middle of the
# lower right quarter.
scenario_press_on_hint_text() {
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    cursor_to 300 300
    click_at 960 768 button3
    select_region 10 20 110 70 || return 1
    expect "the right press on the hint text was not delivered: the selection goes on" \
        wait_until 20 editor_started || return 1
    expect_clean_end
}

scenario_no_default_editor() {
    unregister_editor
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    select_region 10 20 110 70 || return 1
    expect "dialog titled Vantrel appears" wait_until 20 view_shown Vantrel || return 1
    expect "both temporary files exist while it is open" expect_temp_pair || return 1
    expect "dialog text is painted" wait_until 10 dialog_has_ink || return 1
    cp "$S/dialog.png" "$ARTIFACTS/cannot-edit.png"
    key Return
    expect "Return closes it; the tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# The message with the tool's own title bar, which sway leaves to it: drawn
# as active (a darker bar) once sway has given it the keyboard.
scenario_own_bar_active() {
    unregister_editor
    RUNNER=(env VANTREL_WAYLAND_DECORATION=own "${RUNNER[@]}")
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    select_region 10 20 110 70 || return 1
    expect "dialog titled Vantrel appears" wait_until 20 view_shown Vantrel || return 1
    expect "it has the keyboard" wait_until 10 test "$(view_field Vantrel .focused)" == true ||
        return 1
    expect "its own bar is drawn active (d6d6d6)" wait_until 10 own_bar_colour_is D6D6D6 || return 1
    key Return
    expect "Return closes it; the tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files
}

own_bar_colour_is() {
    local area
    area="$(view_area Vantrel)" && grim_all "$S/screen.png" || return 1
    convert "$S/screen.png" -crop "$area" +repage "$S/dialog.png" || return 1
    [[ "$(convert "$S/dialog.png" -format '%[hex:p{4,4}]' info:)" == "$1" ]]
}

# Dark pixels in the upper half of the dialog: its text is painted. At least
# as many as a line of Japanese text leaves at 12 pixels.
dialog_has_ink() {
    local area dark
    area="$(view_area Vantrel)" && grim_all "$S/screen.png" || return 1
    convert "$S/screen.png" -crop "$area" +repage "$S/dialog.png" || return 1
    dark="$(convert "$S/dialog.png" -crop "100%x50%+0+0" -colorspace Gray -threshold 50% -negate \
        -format '%[fx:round(mean*w*h)]' info:)"
    [[ "$dark" =~ ^[0-9]+$ ]] && ((dark > 150))
}

# The background changes under the overlay: the overlay keeps the old one,
# except in the layout's last column and row, which it leaves uncovered.
scenario_frozen() {
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    paint_background HEADLESS-1 1280x1024 b || return 1
    expect "the new background shows in the last column" \
        wait_until 20 frozen_region_matches 1x1024+1279+0 "$BACKGROUND" || return 1
    expect "and in the last row" frozen_region_matches 1280x1+0+1023 "$BACKGROUND" || return 1
    expect "the rest still shows the old one" \
        frozen_region_matches 1279x90+0+0 "$REFERENCE" || return 1
    cp "$S/frozen.png" "$ARTIFACTS/frozen-after-background-change.png"
    select_region 10 20 110 70 || return 1
    expect_capture_of 100x50+10+20 || return 1
    expect_clean_end
}

frozen_region_matches() { grim_all "$S/frozen.png" && same_area "$S/frozen.png" "$2" "$1"; }

# Output scale 2: 640x512 logical pixels on a 1280x1024 buffer. A selection
# of 100x50 logical pixels is 200x100 true ones.
scenario_scale_2() {
    desktop 1280x1024 2 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    expect "the overlay shows the frozen picture pixel for pixel" \
        wait_until 10 frozen_region_matches 1200x80+0+0 "$REFERENCE" || return 1
    select_region 10 20 110 70 || return 1
    screenshot scale-2
    expect_capture_of 200x100+20+40 || return 1
    expect_clean_end
}

# A turned or mirrored output (sway's transform; SHOWN is its size as the
# user sees it): the frozen picture, the overlay and the crop are the screen
# as the user sees it. grim turns the output's frames itself.
turned_output_run() {
    local transform="$1" shown="$2"
    expect "headless sway starts with its output turned: $transform" \
        start_sway 1280x1024 1 "output HEADLESS-1 transform $transform" || return 1
    paint_background HEADLESS-1 "$shown" a || return 1
    expect "the background is shown" wait_until 20 output_shows HEADLESS-1 "$BACKGROUND" ||
        return 1
    with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    expect "the overlay shows the frozen picture pixel for pixel" \
        wait_until 10 frozen_region_matches 1000x80+0+0 "$REFERENCE" || return 1
    select_region 10 20 110 70 || return 1
    expect_capture_of 100x50+10+20 || return 1
    expect_clean_end
}

scenario_turned_90() { turned_output_run 90 1024x1280; }
scenario_turned_180() { turned_output_run 180 1280x1024; }
scenario_mirrored_270() { turned_output_run flipped-270 1024x1280; }

# A second output of another size to the right of the first. The peer lies
# on it under the pointer, which it loses once the overlay covers that
# output too.
# HEADLESS-2, 800×600 at (1280,0), showing a noise background.
second_output() {
    expect "a second output is made" sway_msg create_output || return 1
    expect "it is placed right of the first" \
        sway_msg output HEADLESS-2 mode 800x600 position 1280 0 scale 1 || return 1
    paint_background HEADLESS-2 800x600 a || return 1
    expect "its background is shown" wait_until 20 output_shows HEADLESS-2 "$BACKGROUND"
}

two_outputs() {
    desktop 1280x1024 1 && second_output || return 1
    sway_msg focus output HEADLESS-2
    expect "another program's window has the keyboard" start_peer 64x64 || return 1
    cursor_to 1680 300
    expect "the pointer lies on the peer" wait_until 10 peer_has_pointer || return 1
    expect "the screen settles" wait_until 20 screen_settled
}

scenario_second_output() {
    two_outputs || return 1
    start_tool
    wait_for_overlay || return 1
    select_region 1300 30 1400 80 || return 1
    expect_capture_of 100x50+1300+30 || return 1
    expect_clean_end
}

# From right to left, across the seam between the two outputs.
scenario_across_the_seam() {
    two_outputs || return 1
    start_tool
    wait_for_overlay || return 1
    select_region 1330 70 1230 20 || return 1
    screenshot across-the-seam
    expect_capture_of 100x50+1230+20 || return 1
    expect_clean_end
}

# An output made during the countdown is part of the frozen screen.
scenario_output_added_in_countdown() {
    start_with_countdown 5000 && second_output || return 1
    grim_all "$S/reference.png" && REFERENCE="$S/reference.png"
    expect "the countdown is still running then" view_shown '残り時間' || return 1
    expect "the countdown closes" wait_until 20 view_gone '残り時間' || return 1
    expect "the overlay comes up" wait_until 20 frozen_screen_shown || return 1
    select_region 1300 30 1400 80 || return 1
    expect_capture_of 100x50+1300+30 || return 1
    expect_clean_end
}

# The compositor dies while a rectangle is being drawn.
scenario_compositor_gone() {
    desktop 1280x1024 1 && with_peer || return 1
    start_tool
    wait_for_overlay || return 1
    click_at 10 20 button1
    cursor_to 60 45
    kill -KILL "$SWAY_PID"
    { wait "$SWAY_PID"; } 2>/dev/null # reaped here, so that bash does not report the kill
    SWAY_PID=
    expect "the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started || return 1
}

# -- A compositor that stops answering ----------------------------------------------------

# sway is stopped (SIGSTOP) while the tool waits on it; then SIGNAL (none:
# the editor is quit instead) must end the tool within 3 s with 128 + its
# number, nothing left, however long sway stays silent. RUNNER gives the
# tool every signal's default action.
end_with_sway_stopped() {
    local signal="$1" want=0 ended=0 what="the editor's end"
    [[ "$signal" != none ]] && want=$((128 + $(kill -l "$signal"))) && what="SIG$signal"
    kill -STOP "$SWAY_PID"
    if [[ "$signal" == none ]]; then touch "$EDITOR_DIR/quit"; else kill -s "$signal" "$TOOL_PID"; fi
    wait_tool_end 3 || ended=1
    kill -CONT "$SWAY_PID"
    expect "$what ends the tool within 3 s while sway is stopped" test "$ended" == 0 || return 1
    expect "with status $want" test "$TOOL_STATUS" == "$want" || return 1
    expect "no temporary file" no_temp_files
}

new_run_of_tool() {
    rm -f "$EDITOR_DIR/editor-log.txt" "$EDITOR_DIR/copy.bmp" "$EDITOR_DIR/quit"
    start_tool
    wait_for_overlay
}

# Stopped while the second button is still down: the tool has written the
# pair and waits for the release before anything else; no editor starts.
scenario_stopped_before_editor() {
    desktop 1280x1024 1 && with_peer || return 1
    RUNNER=(env --default-signal "${RUNNER[@]}")
    local signal
    for signal in TERM INT HUP; do
        new_run_of_tool || return 1
        select_and_press 10 20 110 70 || return 1
        expect "the pair is written on the press" wait_until 10 expect_temp_pair || return 1
        end_with_sway_stopped "$signal" || return 1
        expect "no editor started" fails editor_started || return 1
        release button1
        expect "the window beneath has the keyboard again" wait_until 10 peer_has_keyboard ||
            return 1
    done
}

# Stopped as soon as the editor has started, while the tool may still be
# letting its connection go; then a signal, or the editor's end.
scenario_stopped_with_editor() {
    desktop 1280x1024 1 && with_peer || return 1
    RUNNER=(env --default-signal "${RUNNER[@]}")
    local signal editor
    for signal in TERM INT HUP none; do
        new_run_of_tool || return 1
        select_region 10 20 110 70 || return 1
        expect "editor starts" wait_until 20 editor_started || return 1
        editor="$(log_value "$EDITOR_DIR/editor-log.txt" pid)"
        end_with_sway_stopped "$signal" || return 1
        [[ "$signal" == none ]] && continue
        expect "the editor still runs" kill -0 "$editor" || return 1
        touch "$EDITOR_DIR/quit"
        expect "the editor ends when told" wait_until 10 process_gone "$editor" || return 1
    done
}

# -- GNOME's compositor: headless mutter, no layer shell, no screencopy -----------------------

# Mutter on a bus of the scenario's own, its input driven through its remote
# desktop interface, and the tool on that bus. With a picture, the stand-in
# portal answers with it (see portal_desktop).
mutter_desktop() {
    expect "a private session bus starts" start_private_bus || return 1
    expect "headless mutter starts" start_mutter_on_bus 1280x720 || return 1
    expect "its remote desktop session gives a pointer and a keyboard" start_mutter_input ||
        return 1
    if [[ -n "${1:-}" ]]; then
        noise_picture "$S/portal.png" 1280x720
        chmod 644 "$S/portal.png"
        expect "the stand-in portal owns its name" start_fake_portal "$S/portal.png" "$1" ||
            return 1
    fi
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
        "${AS_USER[@]}")
    # A window of another program, which loses the keyboard once the overlay is up.
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    "${ON_BUS[@]}" "$PEER_BIN" 64x64 >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    expect "another program's window has the keyboard" wait_until 20 peer_has_keyboard
}

mutter_overlay_up() {
    expect "the overlay takes the keyboard" wait_until 20 peer_lost_keyboard
}

# The portal has answered and its file is gone: the overlay is coming up.
portal_read() { grep -q '^answered ' "$S/portal.log" && fails portal_files_left; }

# Without a portal the tool cannot read the screen: the report names that.
scenario_mutter_without_portal() {
    mutter_desktop || return 1
    start_tool
    expect "standard error says there is no portal" \
        wait_until 20 stderr_says 'no screenshot portal on the session bus' || return 1
    expect "and what the compositor lacks" stderr_says \
        'offers no screencopy (zwlr_screencopy_manager_v1) and no layer shell (zwlr_layer_shell_v1),' ||
        return 1
    # The report is up once it has the keyboard: libdecor may take a while
    # to frame it.
    expect "the report takes the keyboard" wait_until 20 peer_lost_keyboard || return 1
    mutter_input key return
    expect "Return closes the report; the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files
}

# The fullscreen overlay over the portal's picture takes the keyboard.
scenario_mutter_escape() {
    mutter_desktop success || return 1
    start_tool
    expect "the portal is asked, and its file deleted once read" wait_until 20 portal_read ||
        return 1
    mutter_overlay_up || return 1
    mutter_input key escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files
}

# With XWayland running and DISPLAY naming it, the tool still takes Wayland:
# its overlay holds the keyboard and it makes no window on XWayland.
scenario_display_also_set() {
    desktop 1280x1024 1 "xwayland force" && with_peer || return 1
    local display
    display="$(xwayland_display)"
    expect "XWayland runs beside sway" test -n "$display" || return 1
    x_windows "$display" >"$S/x-windows-before" || return 1
    RUNNER=(env DISPLAY="$display" WAYLAND_DISPLAY=wayland-1 "${AS_USER[@]}")
    start_tool
    wait_for_overlay || return 1
    expect "no window of the tool on XWayland $display" \
        same_x_windows "$display" "$S/x-windows-before" || return 1
    key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

# sway writes the display it gave XWayland; it counts once it answers.
xwayland_display() {
    local display
    wait_until 20 test -s "$S/xwayland-display" || return 1
    display="$(cat "$S/xwayland-display")"
    wait_until 20 client env DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && echo "$display"
}

# The X server's top-level windows, mapped or not.
x_windows() { client env DISPLAY="$1" xwininfo -root -children | grep -o '^ *0x[0-9a-f]*' | sort; }
same_x_windows() { [[ "$(x_windows "$1")" == "$(cat "$2")" ]]; }

scenario_no_display() {
    RUNNER=(env -u DISPLAY -u WAYLAND_DISPLAY)
    start_tool
    expect "status 2 without WAYLAND_DISPLAY and DISPLAY" tool_ends_with 2 || return 1
    expect "it says why on standard error" test -s "$S/err" || return 1
    expect "no settings file" test ! -e "$SETTINGS"
}

# -- Runner -------------------------------------------------------------------------------------

# -- The screenshot portal, forced on sway ---------------------------------------------------

# A sway as usual and, on a bus of the scenario's own, a stand-in portal that
# answers ANSWER (see programs/FakePortal.cpp) with a picture of its own, one
# the screen does not show. The tool is made to read the screen through it.
portal_desktop() {
    desktop 1280x1024 1 && with_peer || return 1
    expect "a private session bus starts" start_private_bus || return 1
    PORTAL_PICTURE="$WORK/portal-1280x1024.png"
    [[ -e "$PORTAL_PICTURE" ]] || noise_picture "$PORTAL_PICTURE" 1280x1024
    chmod 644 "$PORTAL_PICTURE"
    expect "the stand-in portal owns its name" start_fake_portal "$PORTAL_PICTURE" "$@" || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
        VANTREL_WAYLAND_CAPTURE=portal VANTREL_PORTAL_WAIT_MS=3000 "${AS_USER[@]}")
}

# The bitmap is the portal's picture in the region, not the screen's.
scenario_portal_full_run() {
    portal_desktop success || return 1
    expect "the screen differs from the portal's picture in the region" \
        fails same_area "$REFERENCE" "$PORTAL_PICTURE" 100x50+10+20 || return 1
    start_tool
    wait_for_overlay || return 1
    expect "the tool asked the portal once, without a dialog" \
        grep -q '^request 1 .*interactive=false' "$S/portal.log" || return 1
    expect "the portal's file is deleted once read" fails portal_files_left || return 1
    select_region 10 20 110 70 || return 1
    REFERENCE="$PORTAL_PICTURE"
    expect_capture_of 100x50+10+20 || return 1
    expect_clean_end
}

# An answer that is no picture ends the run in the failure report, naming the
# reason, within the tool's time limit, with no file left.
portal_failure() {
    local answer="$1" reason="$2"
    portal_desktop "$answer" 6000 || return 1
    start_tool
    expect "the report dialog appears" wait_until 20 view_shown Vantrel || return 1
    expect "standard error says: $reason" stderr_says "$reason" || return 1
    key Return
    expect "Return closes it; the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "no file of the portal's left" fails portal_files_left || return 1
    if [[ "$answer" == none || "$answer" == late ]]; then
        expect "a portal that did not answer is not asked again" test "$(portal_requests)" == 1
    fi
}

scenario_portal_cancel() { portal_failure cancel 'the screenshot portal refused: the desktop cancelled or refused the screenshot (code 1)'; }
scenario_portal_other() { portal_failure other 'the screenshot portal refused: the screenshot was not'; }
scenario_portal_late() { portal_failure late 'no answer from the screenshot portal within 3 seconds'; }
scenario_portal_none() { portal_failure none 'no answer from the screenshot portal within 3 seconds'; }
scenario_portal_bad_png() { portal_failure bad-png 'cannot be read as a PNG'; }

SCENARIOS=(
    "1-first-start scenario_first_start"
    "2-countdown scenario_countdown"
    "2b-libdecor-frames scenario_libdecor_frames"
    "3-full-run scenario_full_run"
    "4-right-click-idle scenario_right_click_idle"
    "4b-right-click-drops-selection scenario_right_click_drops"
    "4c-press-on-hint-text scenario_press_on_hint_text"
    "5-no-default-editor scenario_no_default_editor"
    "5b-own-bar-active scenario_own_bar_active"
    "6-frozen-after-background-change scenario_frozen"
    "7-scale-2 scenario_scale_2"
    "7b-turned-90 scenario_turned_90"
    "7c-turned-180 scenario_turned_180"
    "7d-mirrored-270 scenario_mirrored_270"
    "8-second-output scenario_second_output"
    "8b-across-the-seam scenario_across_the_seam"
    "8c-output-added-in-countdown scenario_output_added_in_countdown"
    "9-compositor-gone scenario_compositor_gone"
    "9b-stopped-before-editor scenario_stopped_before_editor"
    "9c-stopped-with-editor scenario_stopped_with_editor"
    "10-mutter-without-portal scenario_mutter_without_portal"
    "10b-mutter-escape scenario_mutter_escape"
    "10c-mutter-full-run scenario_mutter_full_run"
    "10d-mutter-countdown-libdecor scenario_mutter_countdown_libdecor"
    "10e-mutter-countdown-own-bar scenario_mutter_countdown_own_bar"
    "10f-mutter-countdown-no-libdecor-plugin scenario_mutter_countdown_no_plugin"
    "11-display-also-set scenario_display_also_set"
    "12-no-display scenario_no_display"
    "13-portal-full-run scenario_portal_full_run"
    "13b-portal-cancel scenario_portal_cancel"
    "13c-portal-other-error scenario_portal_other"
    "13d-portal-late-answer scenario_portal_late"
    "13e-portal-no-answer scenario_portal_none"
    "13f-portal-bad-png scenario_portal_bad_png"
    "14-fullscreen-escape scenario_fullscreen_escape"
    "14b-fullscreen-full-run scenario_fullscreen_full_run"
    "15-eog-started scenario_eog_started"
    "15b-eog-already-running scenario_eog_already_running"
    "16-gimp-started scenario_gimp_started"
    "16b-gimp-already-running scenario_gimp_already_running"
    "17-cage-full-capture scenario_cage_full_capture"
    "17b-cage-escape scenario_cage_escape"
    "18-weston-no-route scenario_weston_no_route"
    "18b-weston-real-portal scenario_weston_real_portal"
)

run_scenario() {
    run_reported "$1" "$1" "$1-" "$2" \
        err out peer.log sway.log mutter.log input.log portal.log reference.png frozen.png \
        editor.err editor-window.png cage.log weston.log session.log
}

main() {
    mkdir -p "$ARTIFACTS"
    WORK="$(mktemp -d /tmp/vantrel-e2e-wayland.XXXXXX)"
    chmod 755 "$WORK"
    trap cleanup EXIT
    CURSOR_THEMES="$WORK/icons"
    make_invisible_cursor_theme "$CURSOR_THEMES"
    build_test_programs e2e-wayland/{WaylandPeer,FakePortal,MutterInput}
    PEER_BIN="$TEST_PROGRAMS/WaylandPeer"
    PORTAL_PROGRAMS="$TEST_PROGRAMS"
    run_scenarios
}

main "$@"
