# shellcheck shell=bash
# Who frames the tool's own windows (the countdown, the message): sway
# draws the title bar where the tool asks it to (2-countdown in run.sh);
# where the compositor draws none, libdecor does, or the tool's own bar.
# Sourced by tests/e2e-wayland/run.sh.

# A delay of two seconds, so that the countdown is shown.
countdown_of_two_seconds() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '2000' >"$SETTINGS"
}

# -- libdecor's frame, on sway where a picture can be taken ------------------------------------

# libdecor, forced, and told not to ask sway for decorations
# (LIBDECOR_FORCE_CSD): its plugin draws the frames as on GNOME. sway knows
# the windows by their titles and draws no border of its own; the plugin's
# title bar stands above the content, which keeps its size and shows what
# the tool drew. The message (no editor) has the title's text in its bar; a
# press on the bar asks sway to move it (the protocol log, WAYLAND_DEBUG: the
# swaymsg pointer cannot drag), and a click on OK closes it.
scenario_libdecor_frames() {
    countdown_of_two_seconds
    unregister_editor
    desktop 1280x1024 1 && with_peer || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 VANTREL_WAYLAND_DECORATION=libdecor
        LIBDECOR_FORCE_CSD=1 WAYLAND_DEBUG=client "${AS_USER[@]}")
    start_tool
    expect "countdown window 残り時間 appears" wait_until 20 view_shown '残り時間' || return 1
    expect "sway draws no border: the window brings its own" \
        test "$(view_field '残り時間' .border)" == csd || return 1
    expect "its window is the 68x34 content with libdecor's bar above" \
        test "$(window_size '残り時間')" == "68x$((34 + LIBDECOR_BAR))" || return 1
    expect "the bar and the content are drawn" wait_until 10 libdecor_frame_drawn '残り時間' ||
        return 1
    cp "$S/window.png" "$ARTIFACTS/countdown-libdecor.png"
    expect "the countdown closes" wait_until 20 view_gone '残り時間' || return 1
    wait_for_overlay || return 1
    select_region 10 20 110 70 || return 1
    expect "the message Vantrel appears" wait_until 20 view_shown Vantrel || return 1
    expect "sway draws no border around it either" test "$(view_field Vantrel .border)" == csd ||
        return 1
    expect "its bar and content are drawn, the title's text in the bar" \
        wait_until 10 libdecor_frame_drawn Vantrel titled || return 1
    cp "$S/window.png" "$ARTIFACTS/message-libdecor.png"
    press_bar_of Vantrel || return 1
    expect "a press on libdecor's bar asks sway to move the window" \
        wait_until 10 grep -aq 'xdg_toplevel@[0-9]*\.move(' "$S/err" || return 1
    click_ok_of Vantrel || return 1
    expect "a click on OK closes it; the tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files
}

# The cairo plugin's title bar is 24 logical pixels high.
LIBDECOR_BAR=24

window_size() { view_field "$1" '"\(.window_rect.width)x\(.window_rect.height)"'; }

# Where the window (bar included) lies on the layout: "X Y W H".
window_place() {
    view_field "$1" '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"'
}

# grim's picture of the window ($S/window.png): its bar is mostly one colour
# and not the noise beneath; with `titled`, the left half of the bar (the
# buttons lie right) holds pixels of the title's text. The content below
# shows what the tool drew there, not the background.
libdecor_frame_drawn() {
    local x y w h
    read -r x y w h <<<"$(window_place "$1")"
    [[ -n "$h" ]] && client grim -g "$x,$y ${w}x$h" "$S/window.png" 2>/dev/null || return 1
    convert "$S/window.png" -crop "${w}x${LIBDECOR_BAR}+0+0" +repage "$S/bar.png" || return 1
    convert "$S/window.png" -crop "${w}x$((h - LIBDECOR_BAR))+0+$LIBDECOR_BAR" +repage \
        "$S/content.png" || return 1
    local share
    share="$(dominant_share "$S/bar.png")"
    [[ "$share" =~ ^[0-9]+$ ]] && ((share >= 50)) || return 1
    fails same_as_crop "$S/bar.png" "$REFERENCE" "${w}x$LIBDECOR_BAR+$x+$y" || return 1
    fails same_as_crop "$S/content.png" "$REFERENCE" "${w}x$((h - LIBDECOR_BAR))+$x+$((y + LIBDECOR_BAR))" ||
        return 1
    if [[ "${2:-}" == titled ]]; then
        convert "$S/bar.png" -crop "50%x100%+0+0" +repage "$S/bar-left.png" || return 1
        share="$(dominant_share "$S/bar-left.png")"
        [[ "$share" =~ ^[0-9]+$ ]] && ((share <= 97)) || return 1
    fi
}

# How much of a picture, in per cent, has its most common colour.
dominant_share() {
    convert "$1" -format %c histogram:info:- | sort -rn |
        awk -v all="$(identify -format '%[fx:w*h]' "$1")" -F: 'NR == 1 { print int($1 * 100 / all) }'
}

# A click on the bar's left part, away from its buttons.
press_bar_of() {
    local x y w h
    read -r x y w h <<<"$(window_place "$1")"
    click_at $((x + 20)) $((y + LIBDECOR_BAR / 2)) button1
}

# The message's OK button lies centred, 16 pixels above the bottom of its
# content, and is 26 pixels high.
click_ok_of() {
    local x y w h
    read -r x y w h <<<"$(window_place "$1")"
    click_at $((x + w / 2)) $((y + h - 16 - 13)) button1
}

# -- On headless mutter (mutter_desktop in run.sh), which draws no frames -----------------------

# mutter cannot show its screen to a test: the tool's protocol log
# (WAYLAND_DEBUG) tells what it gave mutter. libdecor is installed, so its
# plugin frames the countdown: its bar's 24 pixels lie above the content in
# the window geometry, and the content's buffer keeps the 68x34.
scenario_mutter_countdown_libdecor() {
    mutter_countdown || return 1
    expect "libdecor sets the title 残り時間" grep -q 'set_title("残り時間")' "$S/err" || return 1
    expect "its frame puts the bar above the 68x34 content" \
        grep -q 'set_window_geometry(0, -24, 68, 58)' "$S/err" || return 1
    expect "the frame's parts are surfaces of their own" grep -q 'get_subsurface(' "$S/err" ||
        return 1
    expect "the content's buffer is 68x34" \
        grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 68, 34, 272' "$S/err" || return 1
    mutter_countdown_ends
}

# Forced, the tool's own bar (18) and a one-pixel frame around the 68x34
# content: window geometry and buffer 70x54.
scenario_mutter_countdown_own_bar() {
    mutter_countdown VANTREL_WAYLAND_DECORATION=own || return 1
    expect_own_bar
}

# libdecor without a plugin draws nothing: the tool takes its own bar.
scenario_mutter_countdown_no_plugin() {
    mkdir -p "$S/no-plugins"
    give_to_user "$S/no-plugins"
    mutter_countdown LIBDECOR_PLUGIN_DIR="$S/no-plugins" || return 1
    expect_own_bar
}

expect_own_bar() {
    expect "the window is titled 残り時間" grep -q 'set_title("残り時間")' "$S/err" || return 1
    expect "its window geometry is the content with its own bar and frame" \
        grep -q 'set_window_geometry(0, 0, 70, 54)' "$S/err" || return 1
    expect "a 70x54 buffer is shown" grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 70, 54, 280' \
        "$S/err" || return 1
    expect "libdecor is not used" fails grep -q 'get_subsurface(' "$S/err" || return 1
    mutter_countdown_ends
}

# The tool (with the variables given) on mutter with a delay of two seconds,
# logging its protocol; the countdown window takes the keyboard.
mutter_countdown() {
    countdown_of_two_seconds
    mutter_desktop success || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$BUS_ADDRESS"
        WAYLAND_DEBUG=client "$@" "${AS_USER[@]}")
    start_tool
    expect "the countdown window takes the keyboard" wait_until 20 peer_lost_keyboard
}

mutter_countdown_ends() {
    expect "the portal is asked after the countdown" wait_until 20 portal_read || return 1
    expect "the overlay has the keyboard after the countdown" \
        wait_until 20 tool_keyboard_entered 2 || return 1
    mutter_input key escape
    expect "Escape ends the tool with status 0" tool_ends_with 0
}

tool_keyboard_entered() { (($(grep -ac 'wl_keyboard@[0-9]*\.enter' "$S/err") >= $1)); }
