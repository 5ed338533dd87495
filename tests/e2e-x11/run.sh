#!/usr/bin/env bash
# End-to-end tests of the native Linux vantrel on its own Xvfb display,
# driven with xdotool, every scenario twice: with no window manager and
# under openbox. Our test editor is the default application for image/bmp
# through a desktop entry and mimeapps.list in the scenario's own XDG folders.
#
#   bash tests/e2e-x11/run.sh [filter]
#
# filter: run only the scenarios whose name contains it.
# VANTREL_BIN: the program to test (default: the build's own, built here).
# VANTREL_BUILD_DIR: the CMake build folder (default: build/).
# Prints PASS/FAIL/SKIP per scenario; exits non-zero when any scenario fails.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../lib/linux-suite.sh" "$@"
source "$HERE/lib.sh"
source "$HERE/../lib/real-editors.sh"
source "$HERE/editors.sh"

SCREEN_W=1280
SCREEN_H=1024
NOBODY=65534

# openbox runs only on our Xvfb: without it, DISPLAY may still be the
# display the tests were started from, which is left alone.
cleanup() {
    [[ -n "${S:-}" ]] && end_scenario
    [[ -n "${XVFB_PID:-}" ]] && stop_openbox
    stop_xvfb
    [[ -n "${WORK:-}" && -d "$WORK" ]] && rm -rf "$WORK"
}

# -- One scenario's world -----------------------------------------------------------

# Private XDG folders, the test editor registered for image/bmp, and a
# watcher that logs every top-level window's map and destruction in order.
begin_scenario() {
    S="$WORK/$WM_NAME-$1"
    make_tool_folders "$EDITOR_BIN"
: >"$S/windows.log"
    "$XPEER" watch >>"$S/windows.log" 2>/dev/null &
    WATCH_PID=$!
    wait_until 5 grep -q '^watching' "$S/windows.log"
}

end_scenario() {
    find "$S" -name TestEditor -execdir touch quit go \; 2>/dev/null
    stop_editors
    [[ -n "${TOOL_PID:-}" ]] && kill -0 "$TOOL_PID" 2>/dev/null && stop_pid "$TOOL_PID"
    TOOL_PID=
    stop_pid "${HOLD_PID:-}"
    HOLD_PID=
    stop_pid "${MONITOR_PID:-}"
    stop_pid "${BUS_PID:-}"
    MONITOR_PID= BUS_PID=
    if mountpoint -q "$S/runtime"; then umount "$S/runtime"; fi
    stop_pid "${WATCH_PID:-}"
    WATCH_PID=
    if [[ -n "${RESIZED_OUTPUT:-}" ]]; then
        xrandr --fb "${SCREEN_W}x$SCREEN_H" --output "$RESIZED_OUTPUT" --auto >/dev/null 2>&1
        RESIZED_OUTPUT=
    fi
    if [[ -n "${MONITORS_SET:-}" ]]; then
        xrandr --delmonitor vantrel-left >/dev/null 2>&1
        xrandr --delmonitor vantrel-right >/dev/null 2>&1
        MONITORS_SET=
    fi
    if [[ -n "${RESOURCES_SET:-}" ]]; then
        xprop -root -remove RESOURCE_MANAGER
        RESOURCES_SET=
    fi
    S=
}

# Another client's pointer grab is refused: the overlay holds the mouse.
tool_ready() { "$XPEER" probe; }

# The tool takes the grabs a moment before the server has mapped the overlay.
overlay_up() { tool_ready && overlay_id >/dev/null; }

wait_for_overlay() {
    expect "overlay takes the mouse and keyboard and is mapped" wait_until 15 overlay_up
}

# Two separate presses: anchor at (10, 20), move to (110, 70), finish there.
# XTEST input reaches the server in this order, and so the overlay.
select_region() {
    xdotool mousemove 10 20 click 1 mousemove 60 45 mousemove 110 70
}

# Both clicks, for a selection of that size from (10, 20).
capture_region() {
    xdotool mousemove 10 20 click 1 mousemove $((10 + $1)) $((20 + $2)) click 1
}

# -- Windows, from the watcher's log ----------------------------------------------------

# Line number and id of the first map of a window of that kind and title.
first_map() { grep -n -m1 "^map [0-9a-fx]* override=$1 .* name=$2\$" "$S/windows.log"; }
# Fails when there is none: X tools given no id would wait for a click.
window_id() {
    local id
    id="$(first_map "$1" "$2" | sed -E 's/^[0-9]+:map (0x[0-9a-f]+) .*/\1/')"
    [[ -n "$id" ]] && echo "$id"
}
map_line() { first_map "$1" "$2" | cut -d: -f1; }
overlay_id() { window_id 1 Vantrel; }
dialog_id() { window_id 0 Vantrel; }
dialog_shown() { dialog_id >/dev/null; }
never_mapped() { ! window_id "$1" "$2" >/dev/null; }

# The overlay as xwininfo sees it: unmanaged, at 0,0, one pixel short each way.
overlay_geometry_is_right() {
    local id info
    id="$(overlay_id)" || return 1
    info="$(xwininfo -id "$id")" || return 1
    grep -q 'Absolute upper-left X:  0$' <<<"$info" &&
        grep -q 'Absolute upper-left Y:  0$' <<<"$info" &&
        grep -q "Width: $((SCREEN_W - 1))\$" <<<"$info" &&
        grep -q "Height: $((SCREEN_H - 1))\$" <<<"$info" &&
        grep -q 'Override Redirect State: yes' <<<"$info"
}

overlay_unmapped() {
    local id
    id="$(overlay_id)" && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsUnMapped'
}

overlay_destroyed() {
    local id
    id="$(overlay_id)" && grep -q "^destroy $id\$" "$S/windows.log"
}

overlay_unmapped_or_destroyed() { overlay_unmapped || overlay_destroyed; }

# The tool holds a connection to our X server: one of its sockets is the
# client's end of a connection the server accepted on the display's socket
# (ss names that by the server's path, abstract or not, and the peer's inode).
tool_connected_to_x() {
    local inodes socket="/tmp/.X11-unix/X${DISPLAY#:}"
    inodes="$(find "/proc/$TOOL_PID/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')"
    [[ -n "$inodes" ]] &&
        ss -xn | awk -v path="$socket" '$5 == path || $5 == "@" path { print $8 }' | grep -qxF "$inodes"
}

# The countdown's destruction comes before the overlay's first map.
countdown_gone_before_overlay() {
    local countdown destroyed overlay
    countdown="$(window_id 0 '残り時間')"
    destroyed="$(grep -n -m1 "^destroy $countdown\$" "$S/windows.log" | cut -d: -f1)"
    overlay="$(map_line 1 Vantrel)"
    [[ -n "$countdown" && -n "$destroyed" && -n "$overlay" ]] && ((destroyed < overlay))
}

# Where a window was mapped, with room for a frame around it: "W H X Y".
frame_area() {
    local geometry w h x y
    geometry="$(first_map "$1" "$2" | sed -E 's/.* ([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+) name=.*/\1/')"
    [[ "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
    x=$((BASH_REMATCH[3] - 30 < 0 ? 0 : BASH_REMATCH[3] - 30))
    y=$((BASH_REMATCH[4] - 40 < 0 ? 0 : BASH_REMATCH[4] - 40))
    w=$((BASH_REMATCH[1] + 60))
    h=$((BASH_REMATCH[2] + 60))
    echo "$w $h $x $y"
}

# The frozen screen shows the pattern there: no trace of the window or its frame.
frozen_pattern_at() {
    local w h x y differing
    read -r w h x y <<<"$1"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 "$S/frozen.png" 2>/dev/null || return 1
    convert "$WORK/pattern.png" -crop "${w}x${h}+${x}+${y}" +repage "$S/unfrozen.png"
    differing="$(compare -metric AE "$S/frozen.png" "$S/unfrozen.png" null: 2>&1)"
    [[ "$differing" == "0" ]]
}

# The frozen screen is all red there, as the window beneath was painted.
frozen_red_at() {
    local w h x y
    read -r w h x y <<<"$1"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 "$S/frozen.png" 2>/dev/null || return 1
    [[ "$(convert "$S/frozen.png" -format '%k %[hex:p{0,0}]' info:)" == "1 FF0000" ]]
}

# Smallest and largest size agree: the window manager offers no resizing.
fixed_size() {
    local hints
    [[ -n "$1" ]] && hints="$(xprop -id "$1" WM_NORMAL_HINTS)" || return 1
    grep -q "minimum size: $2 by $3" <<<"$hints" && grep -q "maximum size: $2 by $3" <<<"$hints"
}

# The window manager put a title bar on it.
decorated() {
    local extents
    [[ -n "$1" ]] && extents="$(xprop -id "$1" _NET_FRAME_EXTENTS)" || return 1
    [[ "$extents" =~ =\ [0-9]+,\ [0-9]+,\ ([0-9]+), ]] && ((BASH_REMATCH[1] > 0))
}

# The dialog's text, as it names it on its window.
dialog_text() {
    local id
    id="$(dialog_id)" && xprop -id "$id" _VANTREL_TEXT
}
dialog_text_is() { [[ "$(dialog_text)" == "_VANTREL_TEXT(UTF8_STRING) = \"$1\"" ]]; }
dialog_text_contains() { dialog_text | grep -q -- "$1"; }

# Dark pixels above the button: the text is painted, not left out. At least
# as many as a line of Japanese text leaves at 12 pixels, and under a fifth of
# them: strokes on a light face, not a dark face or solid boxes.
dialog_has_ink() {
    local shot="$S/dialog.png" dark all id
    id="$(dialog_id)" && import -window "$id" "$shot" 2>/dev/null || return 1
    read -r dark all < <(convert "$shot" -crop "100%x50%+0+0" -colorspace Gray -threshold 50% \
        -negate -format '%[fx:round(mean*w*h)] %[fx:w*h]' info:)
    [[ "$dark" =~ ^[0-9]+$ && "$all" =~ ^[0-9]+$ ]] && ((dark > 150 && dark * 5 < all))
}

# A real press and release on the dialog's OK button.
click_ok() {
    local id info x y w h
    id="$(dialog_id)" && info="$(xwininfo -id "$id")" || return 1
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    xdotool mousemove $((x + w / 2)) $((y + h - 16 - 13)) click 1
}

# The dialog and the frame a window manager put round it lie wholly in the
# area "X Y W H" of the root.
dialog_within() {
    local id info x y w h extents left=0 right=0 top=0 bottom=0 ax ay aw ah
    read -r ax ay aw ah <<<"$1"
    id="$(dialog_id)" && info="$(xwininfo -id "$id")" || return 1
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    extents="$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)"
    if [[ "$extents" =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]]; then
        left="${BASH_REMATCH[1]}" right="${BASH_REMATCH[2]}"
        top="${BASH_REMATCH[3]}" bottom="${BASH_REMATCH[4]}"
    fi
    ((x - left >= ax && x + w + right <= ax + aw && y - top >= ay && y + h + bottom <= ay + ah))
}

dialog_has_focus() {
    local id
    id="$(dialog_id)" && [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$((id))" ]]
}

# -- Checks ----------------------------------------------------------------------------------

# Something of the tool's stands over the pattern in the lower right quarter.
drawn_in_lower_right_quarter() {
    local w=$((SCREEN_W / 2)) h=$((SCREEN_H / 2)) differing
    import -window root -crop "${w}x${h}+${w}+${h}" +repage -depth 8 "$S/quarter.png" 2>/dev/null ||
        return 1
    convert "$WORK/pattern.png" -crop "${w}x${h}+${w}+${h}" +repage "$S/quarter-pattern.png"
    differing="$(compare -metric AE "$S/quarter.png" "$S/quarter-pattern.png" null: 2>&1)"
    [[ "$differing" =~ ^[0-9]+$ ]] && ((differing > 0))
}

# The upper left quarter of the frozen screen is the pattern but for the band
# of (10,20)-(110,70): its outline, 100x50 from (9,19), is 296 pixels. Any
# trace of an outline the band had before makes more.
only_the_band_drawn() {
    local differing
    import -window root -crop 640x512+0+0 +repage -depth 8 "$S/quarter.png" 2>/dev/null || return 1
    convert "$WORK/pattern.png" -crop 640x512+0+0 +repage "$S/quarter-pattern.png"
    differing="$(compare -metric AE "$S/quarter.png" "$S/quarter-pattern.png" null: 2>&1)"
    [[ "$differing" =~ ^[0-9]+$ ]] && ((differing > 0 && differing <= 296))
}

# The server holds (next to) no pixmap of the tool's: less than a screen's
# hundredth, where the frozen picture alone is a whole screen.
server_holds_no_picture() {
    local id bytes
    id="$(overlay_id)" && bytes="$("$XPEER" pixmap-bytes "$id")" || return 1
    ((bytes < SCREEN_W * SCREEN_H * 4 / 100))
}

screenshot() { import -window root "$ARTIFACTS/$WM_NAME-$1.png" 2>/dev/null; }

# The name of the server's (first) connected RandR output.
screen_output() {
    local output
    output="$(xrandr | sed -n 's/^\([^ ]*\) connected.*/\1/p' | head -n1)"
    [[ -n "$output" ]] && echo "$output"
}

# Two monitors side by side, each half of the screen: the left one with no
# output, the right one with the server's only output, so that RandR lists
# these two and no longer the whole screen as one.
split_into_two_monitors() {
    local output half=$((SCREEN_W / 2))
    output="$(screen_output)" || return 1
    MONITORS_SET=1
    xrandr --setmonitor vantrel-left "$half/254x$SCREEN_H/286+0+0" none &&
        xrandr --setmonitor vantrel-right "$half/254x$SCREEN_H/286+$half+0" "$output"
}

two_monitors_listed() {
    local half=$((SCREEN_W / 2)) listed
    listed="$(xrandr --listmonitors)"
    grep -q '^Monitors: 2$' <<<"$listed" &&
        grep -q "vantrel-left $half/[0-9]*x$SCREEN_H/[0-9]*+0+0" <<<"$listed" &&
        grep -q "vantrel-right $half/[0-9]*x$SCREEN_H/[0-9]*+$half+0" <<<"$listed"
}

# -- Scenarios --------------------------------------------------------------------------------

scenario_first_start() {
    start_tool
    wait_for_overlay || return 1
    expect "settings file created as 30 0D 0A" file_bytes_are "$SETTINGS" "30 0d 0a" || return 1
    expect "xwininfo: unmanaged overlay at 0,0, $((SCREEN_W - 1))x$((SCREEN_H - 1))" \
        overlay_geometry_is_right || return 1
    xdotool key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
}

scenario_countdown() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '2000' >"$SETTINGS"
    start_tool
    expect "countdown window 残り時間 appears" wait_until 15 first_map 0 '残り時間' || return 1
    local countdown area
    countdown="$(window_id 0 '残り時間')" || return 1
    area="$(frame_area 0 '残り時間')" || return 1
    expect "countdown has a fixed size of 68x34" fixed_size "$countdown" 68 34 || return 1
    if [[ "$WM_NAME" == openbox ]]; then
        expect "openbox gives the countdown a title bar" wait_until 2 decorated "$countdown" ||
            return 1
    fi
    import -window "$countdown" "$ARTIFACTS/$WM_NAME-countdown.png" 2>/dev/null
    wait_for_overlay || return 1
    expect "countdown destroyed before the overlay is mapped" countdown_gone_before_overlay ||
        return 1
    expect "neither the countdown nor its frame is in the frozen screen" \
        frozen_pattern_at "$area" || return 1
    expect "settings rewritten as 32 30 30 30 0D 0A" file_bytes_are "$SETTINGS" "32 30 30 30 0d 0a" ||
        return 1
    xdotool key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

# Beneath the countdown lies a window that the server does not clear and
# whose program repaints it only a moment after it is uncovered, as most
# programs do. The desktop is copied once that has happened.
scenario_countdown_over_slow_window() {
    "$XPEER" slow-red >"$S/red.out" 2>&1 &
    HOLD_PID=$!
    expect "a window beneath paints itself red, late" wait_until 5 grep -q '^painted' "$S/red.out" ||
        return 1
    mkdir -p "$(dirname "$SETTINGS")"
    printf '1500' >"$SETTINGS"
    start_tool
    expect "countdown window appears" wait_until 15 first_map 0 '残り時間' || return 1
    local area
    area="$(frame_area 0 '残り時間')" || return 1
    wait_for_overlay || return 1
    expect "the frozen screen is red where the countdown and its frame stood" \
        frozen_red_at "$area" || return 1
    xdotool key Escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

# The started editor holds no descriptor of the tool's, only 0, 1 and 2.
editor_holds_only_standard_descriptors() {
    [[ "$(find "/proc/$1/fd" -mindepth 1 -printf '%f\n' | sort -n | tr '\n' ' ')" == "0 1 2 " ]]
}

# It got the signals as a program normally does: none of TERM, INT and HUP
# blocked, PIPE not ignored.
editor_signals_as_usual() {
    local status="/proc/$1/status"
    (($((0x$(sed -n 's/^SigBlk:\s*//p' "$status") & 0x4003)) == 0)) &&
        (($((0x$(sed -n 's/^SigIgn:\s*//p' "$status") & 0x1000)) == 0))
}

scenario_full_run() {
    local editor
    # The tool inherits a descriptor that is not the editor's to have.
    RUNNER=(bash -c 'exec 9</dev/null && exec "$@"' with-descriptor-9)
    start_tool
    wait_for_overlay || return 1
    expect "the tool is connected to the X server while the overlay is up" tool_connected_to_x ||
        return 1
    select_region
    # A wide way round to the same corner, within the upper left quarter.
    xdotool mousemove 600 400 mousemove 300 90 mousemove 40 300 mousemove 110 70
    expect "the band is where the pointer is, with no trace of where it was" \
        wait_until 5 only_the_band_drawn || return 1
    screenshot overlay-with-rubber-band
    xdotool click 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "Qel….tmp (empty) and Qel….tmp.bmp exist while the editor runs" expect_temp_pair ||
        return 1
    expect "overlay unmapped (or destroyed with the tool's connection) while the editor runs" \
        wait_until 5 overlay_unmapped_or_destroyed || return 1
    expect "mouse and keyboard released while the editor runs" "$XPEER" free || return 1
    expect "the tool closes its connection to the X server while the editor runs" \
        wait_until 5 fails tool_connected_to_x || return 1
    expect "the server keeps no picture of the tool's while the editor runs" \
        server_holds_no_picture || return 1
    expect "tool waits for the editor" tool_running || return 1
    expect "editor gets exactly one argument, the bitmap" editor_got_only_bitmap || return 1
    editor="$(log_value "$EDITOR_DIR/editor-log.txt" pid)"
    expect "the editor holds only descriptors 0, 1 and 2" \
        editor_holds_only_standard_descriptors "$editor" || return 1
    expect "the editor has none of TERM, INT and HUP blocked and PIPE not ignored" \
        editor_signals_as_usual "$editor" || return 1
    expect "bitmap is the pattern's (10,20)-(109,69) (compare -metric AE 0)" \
        crop_of_pattern "$EDITOR_DIR/copy.bmp" || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# The server's resources say 144 dots per inch: designs grow by half, but the
# overlay and the crop stay true pixels.
scenario_full_run_144_dpi() {
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
    RESOURCES_SET=1
    mkdir -p "$(dirname "$SETTINGS")"
    printf '1000' >"$SETTINGS"
    start_tool
    expect "countdown window appears" wait_until 15 first_map 0 '残り時間' || return 1
    expect "its 68x34 design is 102x51 at 144 dpi" \
        fixed_size "$(window_id 0 '残り時間')" 102 51 || return 1
    wait_for_overlay || return 1
    expect "overlay still at 0,0, $((SCREEN_W - 1))x$((SCREEN_H - 1)) pixels" \
        overlay_geometry_is_right || return 1
    select_region
    screenshot overlay-at-144-dpi
    xdotool click 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    expect "bitmap is still the pattern's (10,20)-(109,69)" \
        crop_of_pattern "$EDITOR_DIR/copy.bmp" || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
}

scenario_right_click_idle() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf ' -20' >"$SETTINGS"
    start_tool
    wait_for_overlay || return 1
    xdotool mousemove 300 300 click 3
    expect_cancelled_end "$SETTINGS" "2d 32 30 0d 0a"
}

# The hint text takes the mouse: a right press on it is dropped, where it
# would end the tool. The selection that follows proves it was dropped. The
# move to (300,300), clear of the text's first place, sends the text to the
# middle of the lower right quarter.
scenario_press_on_hint_text() {
    start_tool
    wait_for_overlay || return 1
    # Moves queued together count as their last one: the text must have gone
    # before the pointer follows it.
    xdotool mousemove 300 300
    expect "the hint text goes to the lower right quarter" \
        wait_until 5 drawn_in_lower_right_quarter || return 1
    xdotool mousemove $((SCREEN_W * 3 / 4)) $((SCREEN_H * 3 / 4)) click 3
    select_region
    xdotool click 1
    expect "the right press on the hint text was not delivered: the selection goes on" \
        wait_until 20 editor_started || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
}

scenario_no_default_editor() {
    unregister_editor
    start_tool
    wait_for_overlay || return 1
    select_region
    xdotool click 1
    expect "dialog titled Vantrel appears" wait_until 20 dialog_shown || return 1
    expect "both temporary files exist while it is open" expect_temp_pair || return 1
    expect "dialog says ビットマップを編集できない" dialog_text_is 'ビットマップを編集できない' ||
        return 1
    expect "dialog text is painted" dialog_has_ink || return 1
    expect "standard error says why" stderr_says 'no application is set for image/bmp' || return 1
    cp "$S/dialog.png" "$ARTIFACTS/$WM_NAME-cannot-edit.png"
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 0 after OK" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# On two monitors the message comes on the one that holds the pointer (the
# second click's), whole, not across the seam in the middle of the screen.
scenario_dialog_on_pointer_monitor() {
    local half=$((SCREEN_W / 2))
    expect "the server takes two monitors side by side" split_into_two_monitors || return 1
    expect "RandR lists them" two_monitors_listed || return 1
    unregister_editor
    start_tool
    wait_for_overlay || return 1
    xdotool mousemove $((half + 100)) 100 click 1 mousemove $((half + 200)) 150 click 1
    expect "dialog titled Vantrel appears" wait_until 20 dialog_shown || return 1
    expect "it says ビットマップを編集できない" dialog_text_is 'ビットマップを編集できない' ||
        return 1
    expect "it lies wholly on the right monitor, frame included" \
        wait_until 5 dialog_within "$half 0 $half $SCREEN_H" || return 1
    screenshot dialog-on-right-monitor
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 0 after OK" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# libgio cannot be loaded (hidden behind an empty file in a mount namespace
# of the tool's own; as root): the message, and the reason on standard error.
scenario_no_gio() {
    local gio
    gio="$(ldconfig -p | sed -n 's/^\s*libgio-2\.0\.so\.0 (libc6,x86-64) => //p' | head -n1)"
    if [[ "$(id -u)" != 0 || -z "$gio" ]] || ! unshare -m true 2>/dev/null; then
        REASON="SKIP: needs root, unshare and libgio-2.0.so.0 to hide"
        return 2
    fi
    RUNNER=(unshare -m sh -c 'mount --bind /dev/null "$0" && shift && exec "$@"' "$gio" --)
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "dialog titled Vantrel appears" wait_until 20 dialog_shown || return 1
    expect "it says ビットマップを編集できない" dialog_text_is 'ビットマップを編集できない' ||
        return 1
    expect "standard error says GIO cannot be loaded" stderr_says 'GIO cannot be loaded' ||
        return 1
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 0 after OK" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

scenario_editor_path_with_space() {
    local tools="$S/tools"
    mkdir -p "$tools/my editor"
    cp "$EDITOR_BIN" "$tools/my editor/TestEditor"
    cp "$EDITOR_BIN" "$tools/my" # the decoy a split at the space would start
    register_editor "$tools/my editor/TestEditor"
    EDITOR_DIR="$tools/my editor"
    start_tool
    wait_for_overlay || return 1
    select_region
    xdotool click 1
    expect "the real editor starts" wait_until 20 editor_started || return 1
    expect "it runs as …/my editor/TestEditor" \
        test "$(log_value "$EDITOR_DIR/editor-log.txt" arg0)" == "$tools/my editor/TestEditor" ||
        return 1
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    expect "editor gets exactly one argument, the bitmap" editor_got_only_bitmap || return 1
    expect "the decoy …/my never starts" test ! -e "$tools/editor-log.txt" || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# The started process passes the file to another one and ends at once; that
# one opens the bitmap only when told to.
scenario_hand_off() {
    touch "$EDITOR_DIR/hand-off"
    start_tool
    wait_for_overlay || return 1
    select_region
    xdotool click 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    local started
    started="$(log_value "$EDITOR_DIR/editor-log.txt" pid)"
    expect "the started process ends and is reaped" wait_until 10 process_gone "$started" || return 1
    expect "the tool keeps waiting" tool_running || return 1
    expect "the bitmap is still there" test -s "$BITMAP" || return 1
    touch "$EDITOR_DIR/go"
    expect "the other instance reads the bitmap" \
        wait_until 20 test -e "$EDITOR_DIR/received.txt" || return 1
    expect "its copy is the pattern's (10,20)-(109,69)" \
        crop_of_pattern "$EDITOR_DIR/copy.bmp" || return 1
    expect "tool ends with status 0 once the bitmap is closed" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

scenario_keyboard_held() {
    "$XPEER" hold >"$S/hold.out" 2>&1 &
    HOLD_PID=$!
    expect "another client holds the keyboard" wait_until 5 grep -q '^held' "$S/hold.out" || return 1
    start_tool
    expect "a clear error on standard error" wait_until 20 stderr_says 'keyboard cannot be taken' ||
        return 1
    expect "the failure report appears" wait_until 10 dialog_shown || return 1
    expect "no temporary file" no_temp_files || return 1
    stop_pid "$HOLD_PID"
    HOLD_PID=
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 1" tool_ends_with 1 || return 1
    expect "no file left" no_temp_files || return 1
}

# The first freeze fails on the held keyboard and the start-up tries once
# more, with a second countdown. Clicks during that countdown must reach no
# overlay of ours: a selection there would start the editor from inside the
# start-up.
countdowns_shown() {
    (($(grep -c "^map [0-9a-fx]* override=0 .* name=残り時間\$" "$S/windows.log") >= $1))
}

scenario_keyboard_held_with_delay() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '1500' >"$SETTINGS"
    "$XPEER" hold >"$S/hold.out" 2>&1 &
    HOLD_PID=$!
    expect "another client holds the keyboard" wait_until 5 grep -q '^held' "$S/hold.out" || return 1
    start_tool
    expect "a second countdown follows the refused grab" wait_until 20 countdowns_shown 2 ||
        return 1
    expect "the overlay of the failed attempt is off the screen" overlay_unmapped || return 1
    xdotool mousemove 10 20 click 1 mousemove 110 70 click 1
    expect "the failure report appears" wait_until 20 dialog_shown || return 1
    expect "the clicks started no editor" fails editor_started || return 1
    expect "no temporary file" no_temp_files || return 1
    stop_pid "$HOLD_PID"
    HOLD_PID=
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 1" tool_ends_with 1 || return 1
}

# Root writes anywhere, so as root the tool runs as the unprivileged user
# "nobody", who owns the scenario's files.
run_unprivileged() {
    command -v setpriv >/dev/null || return 1
    chmod o+x "$WORK" && chown -R "$NOBODY:$NOBODY" "$S" || return 1
    RUNNER=(setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups)
}

scenario_settings_unwritable() {
    mkdir -p "$(dirname "$SETTINGS")"
    if [[ "$(id -u)" == 0 ]] && ! run_unprivileged; then
        REASON="SKIP: as root, no way to run as an unprivileged user (setpriv)"
        return 2
    fi
    chmod 555 "$(dirname "$SETTINGS")"
    start_tool
    expect "error 75 on standard error" wait_until 20 stderr_says 'error 75' || return 1
    expect "the failure report appears" wait_until 10 dialog_shown || return 1
    expect "it names failure 75" dialog_text_contains "'75'" || return 1
    expect "the screen was never frozen" never_mapped 1 Vantrel || return 1
    expect "the report has the keyboard" wait_until 5 dialog_has_focus || return 1
    xdotool key Return
    expect "Return closes it; the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no settings file" test ! -e "$SETTINGS" || return 1
    expect "no temporary file" test ! -e "$TEMP_DIR" || return 1
}

# The default editor returns at once and leaves a job behind that opens the
# bitmap, opens it again a second later and then closes both at once. The
# tool is held still meanwhile, as a busy machine may hold it, so that the
# kernel merges the two closings into one event.
scenario_hand_off_opened_twice() {
    cat >"$EDITOR_DIR/hand-off.sh" <<SCRIPT
#!/bin/sh
tool=\$PPID
(
    exec 3<"\$1"
    sleep 1 3<&-
    exec 4<"\$1" && touch "$EDITOR_DIR/second-open"
    kill -STOP "\$tool"
    (sleep 0.5; kill -CONT "\$tool") 3<&- 4<&- &
    exit 0
) >/dev/null 2>&1 &
SCRIPT
    chmod +x "$EDITOR_DIR/hand-off.sh"
    register_editor "$EDITOR_DIR/hand-off.sh"
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "the bitmap is still there for the second opening" \
        wait_until 20 test -e "$EDITOR_DIR/second-open" || return 1
    expect "tool ends with status 0 once nobody holds the bitmap" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# $XDG_RUNTIME_DIR is a small tmpfs: the bitmap does not fit.
scenario_disk_full() {
    if ! mount -t tmpfs -o size=64k,mode=0700 tmpfs "$S/runtime" 2>/dev/null; then
        REASON="SKIP: no tmpfs can be mounted here (needs root)"
        return 2
    fi
    start_tool
    wait_for_overlay || return 1
    capture_region 290 280
    expect "dialog titled Vantrel appears" wait_until 20 dialog_shown || return 1
    expect "it says ビットマップを編集できない" dialog_text_is 'ビットマップを編集できない' ||
        return 1
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 0 after OK" tool_ends_with 0 || return 1
    expect "no Qel file left, not even part of the bitmap" no_temp_files || return 1
    expect "editor never started" fails editor_started || return 1
}

# Settings files the start must neither hang on nor rewrite for nothing.
settings_start() {
    start_tool
    if ! wait_for_overlay || ! expect "Escape ends it with status 0" key_ends_tool Escape; then
        REASON="$1: $REASON"
        return 1
    fi
}
key_ends_tool() { xdotool key "$1" && tool_ends_with 0; }

scenario_settings_kept() {
    mkdir -p "$(dirname "$SETTINGS")"
    mkfifo "$SETTINGS"
    settings_start "a FIFO as settings file, nobody writing to it" || return 1
    expect "the FIFO is still a FIFO" test -p "$SETTINGS" || return 1
    rm "$SETTINGS"

    printf '750\r\n' >"$SETTINGS"
    touch -d '2001-02-03 04:05:06' "$SETTINGS"
    local before
    before="$(stat -c '%i %Y' "$SETTINGS")"
    settings_start "settings already in their normal form" || return 1
    expect "a file in its normal form is not written again" \
        test "$(stat -c '%i %Y' "$SETTINGS")" == "$before" || return 1

    printf '0 milliseconds, and a long comment after it\r\n' >"$SETTINGS"
    settings_start "settings longer than their normal form" || return 1
    expect "a longer file is rewritten and cut to 30 0D 0A" \
        file_bytes_are "$SETTINGS" "30 0d 0a" || return 1
}

screen_size_is() {
    local info
    info="$(xdpyinfo)" && grep -q "dimensions: *$1 pixels" <<<"$info"
}

countdown_still_up() {
    local countdown
    countdown="$(window_id 0 '残り時間')" && ! grep -q "^destroy $countdown\$" "$S/windows.log"
}

# The tool starts on a screen RandR made smaller, which grows back to its
# full size while the countdown runs: the frozen screen covers all of it and
# a selection in the part that was added is cropped from what is there.
scenario_resized_during_countdown() {
    local small_w=1024 small_h=768
    RESIZED_OUTPUT="$(screen_output)" || return 1
    expect "RandR makes the screen ${small_w}x$small_h" \
        xrandr --output "$RESIZED_OUTPUT" --off --fb "${small_w}x$small_h" || return 1
    expect "the server says so" screen_size_is "${small_w}x$small_h" || return 1
    mkdir -p "$(dirname "$SETTINGS")"
    printf '3000' >"$SETTINGS"
    start_tool
    expect "countdown window appears" wait_until 15 first_map 0 '残り時間' || return 1
    expect "RandR gives the screen its ${SCREEN_W}x$SCREEN_H back" \
        xrandr --fb "${SCREEN_W}x$SCREEN_H" --output "$RESIZED_OUTPUT" --auto || return 1
    expect "the countdown was still running then" countdown_still_up || return 1
    wait_for_overlay || return 1
    expect "overlay at 0,0, $((SCREEN_W - 1))x$((SCREEN_H - 1)): the screen's new size" \
        overlay_geometry_is_right || return 1
    xdotool mousemove 1100 900 click 1 mousemove 1200 950 click 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "bitmap is the pattern's (1100,900)-(1199,949), beyond the former edges" \
        same_as_crop "$EDITOR_DIR/copy.bmp" "$WORK/pattern.png" 100x50+1100+900 || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
}

# SIGTERM, SIGINT or SIGHUP while the editor runs. RUNNER gives the tool
# every signal's default action (a background job would ignore SIGINT).
# Without XDG_RUNTIME_DIR the pair lies in a private folder under TMPDIR.
signal_during_editor() {
    local signal="$1" place="$2" editor number
    number="$(kill -l "$signal")"
    RUNNER=(env --default-signal)
    [[ "$place" == private ]] && RUNTIME_DIR=
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "editor starts" wait_until 20 editor_started || return 1
    [[ "$place" == private ]] && TEMP_DIR="$(find "$S/tmp" -maxdepth 1 -name 'vantrel-*')"
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    editor="$(log_value "$EDITOR_DIR/editor-log.txt" pid)"
    kill -s "$signal" "$TOOL_PID"
    expect "SIG$signal ends the tool within 5 s" wait_tool_end 5 || return 1
    expect "with status $((128 + number))" test "$TOOL_STATUS" == $((128 + number)) || return 1
    expect "no Qel file left" no_temp_files || return 1
    if [[ "$place" == private ]]; then
        expect "the private folder is removed" test -z "$(find "$S/tmp" -mindepth 1)" || return 1
    fi
    expect "the editor still runs" kill -0 "$editor" || return 1
    expect "the editor does not inherit blocked TERM, INT or HUP" \
        test $((0x$(sed -n 's/^SigBlk:\s*//p' "/proc/$editor/status") & 0x4003)) == 0 || return 1
}

scenario_sigterm() { signal_during_editor TERM runtime; }
scenario_sigint() { signal_during_editor INT private; }
scenario_sighup() { signal_during_editor HUP private; }

# The message ビットマップを編集できない is up, both files exist.
scenario_sigterm_at_message() {
    unregister_editor
    RUNNER=(env --default-signal)
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "dialog titled Vantrel appears" wait_until 20 dialog_shown || return 1
    expect "both temporary files exist while it is open" expect_temp_pair || return 1
    kill -s TERM "$TOOL_PID"
    expect "SIGTERM ends the tool within 5 s" wait_tool_end 5 || return 1
    expect "with status 143 (it was $TOOL_STATUS)" test "$TOOL_STATUS" == 143 || return 1
    expect "no Qel file left" no_temp_files || return 1
}

# Without a session bus, GIO would try to start one (dbus-launch) to announce
# the editor's start. The dbus-launch first on PATH here only notes that it ran.
scenario_no_session_bus() {
    mkdir -p "$S/bin"
    printf '#!/bin/sh\ntouch "%s"\nexit 1\n' "$S/dbus-launch-ran" >"$S/bin/dbus-launch"
    chmod +x "$S/bin/dbus-launch"
    RUNNER=(env PATH="$S/bin:$PATH")
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "no bus is started for it: dbus-launch never ran" test ! -e "$S/dbus-launch-ran" ||
        return 1
    expect "the editor is given no bus, as the tool was" \
        test "$(log_value "$EDITOR_DIR/editor-log.txt" bus)" == "(unset)" || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# A session bus of the scenario's own at $XDG_RUNTIME_DIR/bus, where GDBus
# finds it when no address is given; sets BUS_PID and BUS_ADDRESS.
start_session_bus() {
    dbus-daemon --config-file="$ROOT/tests/e2e-wayland/programs/private-bus.conf" --nofork \
        --address="unix:path=$RUNTIME_DIR/bus" --print-address=1 >"$S/bus.address" 2>"$S/bus.log" &
    BUS_PID=$!
    wait_until 20 test -s "$S/bus.address" || return 1
    BUS_ADDRESS="$(head -n1 "$S/bus.address")"
}

# A session bus of the scenario's own at $XDG_RUNTIME_DIR/bus, named to the
# tool (named) or only there (found): GIO announces the editor's start on it,
# the editor gets the environment the tool got, and SIGTERM during the
# editor still cleans up with the bus connection open.
session_bus_run() {
    local place="$1" address given
    expect "the bus starts" start_session_bus || return 1
    address="$BUS_ADDRESS"
    : >"$S/monitor.log"
    dbus-monitor --address "$address" "type='signal',interface='org.gtk.gio.DesktopAppInfo'" \
        >"$S/monitor.log" 2>&1 &
    MONITOR_PID=$!
    expect "the monitor is on the bus" wait_until 20 grep -q NameAcquired "$S/monitor.log" || return 1
    given="(unset)"
    if [[ "$place" == named ]]; then
        RUNNER=(env DBUS_SESSION_BUS_ADDRESS="$address")
        given="$address"
    fi
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "the editor is given the bus as the tool was ($given)" \
        test "$(log_value "$EDITOR_DIR/editor-log.txt" bus)" == "$given" || return 1
    expect "the start is announced on the bus" \
        wait_until 10 grep -q 'member=Launched' "$S/monitor.log" || return 1
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    kill -s TERM "$TOOL_PID"
    expect "SIGTERM ends the tool within 5 s" wait_tool_end 5 || return 1
    expect "with status 143 (it was $TOOL_STATUS)" test "$TOOL_STATUS" == 143 || return 1
    expect "no Qel file left" no_temp_files || return 1
}

scenario_session_bus_named() { session_bus_run named; }
scenario_session_bus_found() { session_bus_run found; }

# -- Runner -------------------------------------------------------------------------------------

SCENARIOS=(
    "1-first-start scenario_first_start"
    "2-countdown scenario_countdown"
    "2b-countdown-over-slow-window scenario_countdown_over_slow_window"
    "3-full-run scenario_full_run"
    "3b-full-run-at-144-dpi scenario_full_run_144_dpi"
    "4-right-click-idle scenario_right_click_idle"
    "4b-press-on-hint-text scenario_press_on_hint_text"
    "5-no-default-editor scenario_no_default_editor"
    "5b-no-gio scenario_no_gio"
    "5c-dialog-on-pointer-monitor scenario_dialog_on_pointer_monitor"
    "6-editor-path-with-space scenario_editor_path_with_space"
    "7-hand-off scenario_hand_off"
    "8-keyboard-held scenario_keyboard_held"
    "8b-keyboard-held-with-delay scenario_keyboard_held_with_delay"
    "9-settings-unwritable scenario_settings_unwritable"
    "10-hand-off-opened-twice scenario_hand_off_opened_twice"
    "11-disk-full scenario_disk_full"
    "12-settings-kept scenario_settings_kept"
    "13-sigterm scenario_sigterm"
    "13b-sigint scenario_sigint"
    "13c-sighup scenario_sighup"
    "13d-sigterm-at-message scenario_sigterm_at_message"
    "14-resized-during-countdown scenario_resized_during_countdown"
    "15-no-session-bus scenario_no_session_bus"
    "15b-session-bus-named scenario_session_bus_named"
    "15c-session-bus-found scenario_session_bus_found"
    "16-eog-started scenario_eog_started openbox"
    "16b-eog-already-running scenario_eog_already_running openbox"
    "17-gimp-started scenario_gimp_started openbox"
    "17b-gimp-already-running scenario_gimp_already_running openbox"
    "18-mtpaint-saves-over scenario_mtpaint_saves_over openbox"
)

run_scenario() {
    run_reported "$1" "$WM_NAME/$1" "$WM_NAME-$1-" "$2" windows.log err out frozen.png unfrozen.png \
        editor.err editor-window.png
}

# A server of that depth with the pattern on its root. The pattern the checks
# compare with is the screen as ImageMagick reads it back at 8 bits a
# channel: at depths other than 24 the server keeps fewer or more bits than
# the painted picture had.
start_pattern_screen() {
    start_xvfb "$SCREEN_W" "$SCREEN_H" "$@" || return 1
    paint_pattern "$WORK/painted.png" "$SCREEN_W" "$SCREEN_H"
    import -window root -depth 8 "$WORK/pattern.png"
}

# A display of indexed colours cannot be read without its colour map: the tool
# says so before it freezes anything.
scenario_indexed_colours() {
    start_tool
    expect "standard error names the display's kind" wait_until 20 stderr_says 'PseudoColor' ||
        return 1
    expect "the failure report appears" wait_until 10 dialog_shown || return 1
    expect "its text is painted, dark on light" dialog_has_ink || return 1
    expect "the screen was never frozen" never_mapped 1 Vantrel || return 1
    expect "a click on OK" click_ok || return 1
    expect "tool ends with status 1" tool_ends_with 1 || return 1
}

# The capture and the countdown on displays of other depths, without a
# window manager.
OTHER_DEPTHS=(
    "16 3-full-run scenario_full_run"
    "16 2-countdown scenario_countdown"
    "16 5-no-default-editor scenario_no_default_editor"
    "30 3-full-run scenario_full_run"
    "30 2-countdown scenario_countdown"
    "30 5-no-default-editor scenario_no_default_editor"
    "8 indexed-colours scenario_indexed_colours"
)

# The texts on a server without RENDER, where the tool stencils them.
WITHOUT_RENDER=(
    "2-countdown scenario_countdown"
    "4b-press-on-hint-text scenario_press_on_hint_text"
    "5-no-default-editor scenario_no_default_editor"
)

run_other_depths() {
    local depth=0 entry wanted name function
    for entry in "${OTHER_DEPTHS[@]}"; do
        read -r wanted name function <<<"$entry"
        [[ -z "$FILTER" || "depth$wanted/$name" == *"$FILTER"* ]] || continue
        if ((wanted != depth)); then
            stop_xvfb
            start_pattern_screen "$wanted" || {
                echo "FAIL Xvfb does not start at depth $wanted"
                exit 1
            }
            depth="$wanted"
            # A step or two of 8 bits in a channel, no more.
            CROP_FUZZ=0.8%
        fi
        WM_NAME="depth$depth"
        run_scenario "$name" "$function"
    done
}

run_without_render() {
    local entry name function started=0
    for entry in "${WITHOUT_RENDER[@]}"; do
        read -r name function <<<"$entry"
        [[ -z "$FILTER" || "norender/$name" == *"$FILTER"* ]] || continue
        if ((!started)); then
            stop_xvfb
            start_pattern_screen 24 -extension RENDER || {
                echo "FAIL Xvfb does not start without RENDER"
                exit 1
            }
            if xdpyinfo | grep -q '^ *RENDER$'; then
                echo "FAIL Xvfb still offers RENDER"
                exit 1
            fi
            started=1
            CROP_FUZZ=
        fi
        WM_NAME=norender
        run_scenario "$name" "$function"
    done
}

main() {
    mkdir -p "$ARTIFACTS"
    WORK="$(mktemp -d /tmp/vantrel-e2e-x11.XXXXXX)"
    trap cleanup EXIT
    build_test_programs e2e-x11/XPeer
    XPEER="$TEST_PROGRAMS/XPeer"
    start_pattern_screen 24 || exit 1
    local entry name function only_under
    for WM_NAME in none openbox; do
        if [[ "$WM_NAME" == openbox ]] && ! start_openbox; then
            echo "FAIL openbox does not start"
            exit 1
        fi
        for entry in "${SCENARIOS[@]}"; do
            read -r name function only_under <<<"$entry"
            # Scenarios with a window manager named run under that one alone.
            [[ -z "$only_under" || "$only_under" == "$WM_NAME" ]] || continue
            [[ -z "$FILTER" || "$name" == *"$FILTER"* ]] && run_scenario "$name" "$function"
        done
        stop_openbox
    done
    run_other_depths
    run_without_render
    suite_verdict
}

main "$@"
