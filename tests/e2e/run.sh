#!/usr/bin/env bash
# End-to-end tests: the real vantrel.exe under Wine on its own Xvfb display,
# driven with xdotool, with our test editor registered for .bmp files.
# Prints PASS/FAIL per scenario; exits non-zero when any scenario fails.
# Screenshots for people to look at are left in tests/e2e/artifacts/.
set -uo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$E2E_DIR/../lib/scenarios.sh"

ARTIFACTS="$E2E_DIR/artifacts"
SCREEN_W=1280
SCREEN_H=1024
TOOL_TIMEOUT=30 # seconds for the tool's first window after a cold start

build_programs() {
    local output
    if ! output="$(bash "$REPO_ROOT/scripts/build-windows.sh" 2>&1)"; then
        echo "$output"
        echo "FAIL build"
        exit 1
    fi
    EDITOR_EXE="$BUILD_DIR/e2e-programs/TestEditor.exe"
    PROBE_EXE="$BUILD_DIR/e2e-programs/Probe.exe"
    LEAKCHECK_EXE="$BUILD_DIR/e2e-programs/LeakCheck.exe"
}

cleanup() {
    [[ -n "${S:-}" ]] && end_scenario
    stop_xvfb
    [[ -n "${WORK:-}" && -d "$WORK" ]] || return 0
    remove_server_directory "$WORK/template"
    rm -rf "$WORK"
}

# -- One scenario's world -------------------------------------------------------

# A copy of the template prefix, the program directory with vantrel.exe, the
# test editor registered for bitmaps and the probe. Every program a scenario
# runs lies in its own folder: another user may run them, who cannot enter
# the checkout. Sets S, APP, EDITOR_DIR, PROBE.
begin_scenario() {
    S="$WORK/$1"
    APP="$S/app"
    EDITOR_DIR="$S/editor"
    PROBE="$S/Probe.exe"
    INK_OFFSET=
    mkdir -p "$APP" "$EDITOR_DIR"
    cp -a "$WORK/template" "$S/prefix"
    cp "$BUILD_DIR/vantrel.exe" "$APP/"
    cp "$EDITOR_EXE" "$EDITOR_DIR/TestEditor.exe"
    cp "$PROBE_EXE" "$PROBE"
    associate_bmp "$S/prefix" "$EDITOR_DIR/TestEditor.exe"
    : >"$S/windows.log"
}

end_scenario() {
    touch "$EDITOR_DIR/quit" 2>/dev/null
    stop_pid "${WATCH_PID:-}"
    WATCH_PID=
    # The server writes the registry into the prefix as it ends: wait for it
    # before removing the prefix.
    wine_in "$S/prefix" wineserver -k 2>/dev/null
    wine_in "$S/prefix" wineserver -w 2>/dev/null
    [[ -n "${TOOL_PID:-}" ]] && wait "$TOOL_PID" 2>/dev/null
    TOOL_PID=
    # Another user's server had a directory of its own.
    ((${#WINE_RUNNER[@]} > 0)) && remove_server_directory "$S/prefix"
    WINE_RUNNER=()
    rm -rf "$S/prefix"
    S=
}

# Starts vantrel.exe and a watcher that notes, every 0.1 s, whether the
# countdown window and the overlay are on the screen.
start_tool() {
    wine_in "$S/prefix" wine "$APP/vantrel.exe" >"$S/wine.out" 2>&1 &
    TOOL_PID=$!
    watch_windows "$S/windows.log" &
    WATCH_PID=$!
}

watch_windows() {
    local countdown overlay
    while true; do
        countdown="$(windows_named '残り時間' | head -n 1)"
        overlay="$(find_overlay)"
        echo "countdown=${countdown:-none} overlay=${overlay:-none}" >>"$1"
        sleep 0.1
    done
}

# Two separate presses: anchor at (10, 20), move to (110, 70), finish there.
select_region() {
    xdotool mousemove --sync 10 20 click 1
    sleep 0.2
    xdotool mousemove --sync 60 45
    sleep 0.1
    xdotool mousemove --sync 110 70
    sleep 0.3
}

temp_files() { find "$APP" -maxdepth 1 -name 'Qel*' -printf '%f\n' | sort; }

# The empty unique file and the bitmap named after it, nothing else.
expect_temp_pair() {
    local files unique
    files="$(temp_files)"
    unique="$(grep -E '^Qel[0-9A-Fa-f]+\.tmp$' <<<"$files")" || return 1
    [[ "$files" == "$unique"$'\n'"$unique.bmp" ]] || return 1
    [[ ! -s "$APP/$unique" && -s "$APP/$unique.bmp" ]] || return 1
    BITMAP="$APP/$unique.bmp"
}

# -- Checks -------------------------------------------------------------------------

no_temp_files() { [[ -z "$(temp_files)" ]]; }
overlay_shown() { find_overlay >/dev/null; }
overlay_gone() { ! find_overlay >/dev/null; }
never_seen() { ! grep -q "$1=[0-9]" "$S/windows.log"; }
seen() { grep -q "$1=[0-9]" "$S/windows.log"; }

# Countdown and overlay never on the screen together, countdown first.
countdown_closed_before_overlay() {
    ! grep -q 'countdown=[0-9].* overlay=[0-9]' "$S/windows.log" &&
        [[ "$(grep -n 'countdown=[0-9]' "$S/windows.log" | tail -n 1 | cut -d: -f1)" -lt \
            "$(grep -n 'overlay=[0-9]' "$S/windows.log" | head -n 1 | cut -d: -f1)" ]]
}

message_box_says() {
    local out="$S/message.txt"
    wine_in "$S/prefix" wine "$PROBE" msgbox Vantrel "$(winpath "$out")" || return 1
    grep -q -- "$1" "$out"
}

message_box_gone() { ! find_message_box >/dev/null; }

has_keyboard() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

# Wine asks the X server to give the keyboard to the window it activates, but
# that does not always take effect: on a loaded machine a message box never
# got it, and three Returns over nine seconds left the box open. A key is
# therefore pressed only once the window it is meant for has the keyboard,
# given to it here if need be.
give_keyboard() {
    has_keyboard "$1" && return 0
    xdotool windowfocus "$1" 2>/dev/null
    has_keyboard "$1"
}

# Presses a key on a window that was just found.
press_key_on() {
    local window="$1" key="$2"
    [[ -n "$window" ]] && wait_until 10 give_keyboard "$window" || return 1
    xdotool key "$key"
}

escape_on_overlay() { press_key_on "$(find_overlay)" Escape; }

# The middle of the message box's button, "x y", as the probe reads it.
message_box_button() {
    local out="$S/message.txt"
    wine_in "$S/prefix" wine "$PROBE" msgbox Vantrel "$(winpath "$out")" >/dev/null 2>&1 || return 1
    sed -n 's/^button=//p' "$out" | tr -d '\r'
}

# A click on its button closes the box whichever window has the keyboard.
# Return is not certain: besides the request above, a box that lost the
# keyboard to another window took no Return even once given it back. On a
# busy machine Wine may let a click pass, so the click is tried again while
# the box stays.
press_message_box_button() {
    local x y
    read -r x y <<<"$(message_box_button)"
    [[ -n "${y:-}" ]] || return 1
    pointer_to "$x" "$y"
    for _ in 1 2 3; do
        xdotool click 1
        wait_until 10 message_box_gone && return 0
    done
    return 1
}

# What the probe reads of a window through the texts it gives assistive tools.
probe_window() {
    # A file per call: the countdown's texts are read while other checks probe too.
    local out status=0
    out="$(mktemp "$S/probe-window.XXXXXX")"
    rm -f "$out"
    wine_in "$S/prefix" wine "$PROBE" window "$1" "$(winpath "$out")" >/dev/null 2>&1 || status=1
    ((status == 0)) && cat "$out"
    rm -f "$out"
    return "$status"
}

# "left top width height" of the ink of one colour painted over the frozen
# pattern within a region of the screen; empty when there is none.
ink_on_screen() {
    local shot="$S/ink-shot.png"
    import -window root "$shot"
    python3 "$E2E_DIR/inkbox.py" "$shot" "$WORK/pattern.png" "$@"
}

# Moves the pointer in two steps with pauses: Wine merges quick moves and
# drops one that ends where the pointer already was.
pointer_to() {
    xdotool mousemove --sync $(($1 + 20)) $(($2 + 20))
    sleep 0.2
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
}

editor_got_only_bitmap() {
    local log="$EDITOR_DIR/editor-log.txt"
    [[ "$(log_value "$log" argc)" == "2" ]] &&
        [[ "$(log_value "$log" arg1)" == "$(winpath "$BITMAP")" ]] &&
        [[ "$(log_value "$log" copied)" == "1" ]]
}

screenshot() { import -window root "$ARTIFACTS/$1.png"; }

# Crops the screen to a window, for a person to look at.
screenshot_window() {
    local x y w h
    read -r x y w h <<<"$(window_geometry "$2")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$ARTIFACTS/$1.png"
}

# The overlay is mapped a moment before it takes input, and on a busy machine
# it may paint late; a click sent too early would go to the root window. A
# move to the upper left sends the hint text to the lower right quarter, so
# seeing it there proves that the overlay has the mouse. The pointer steps
# twice on every try, with a pause: Wine merges quick moves and drops one
# that ends where the pointer already was.
wait_for_overlay() {
    expect "overlay appears" wait_until "$TOOL_TIMEOUT" overlay_shown || return 1
    expect "overlay follows the mouse: hint text in the lower right quarter" \
        wait_until 10 push_hint_text_to_lower_right || return 1
}

push_hint_text_to_lower_right() {
    xdotool mousemove --sync 120 120
    sleep 0.2
    xdotool mousemove --sync 100 100
    sleep 0.2
    hint_text_at $((SCREEN_W * 3 / 4)) $((SCREEN_H * 3 / 4))
}

# -- Scenarios --------------------------------------------------------------------------

scenario_full_run() {
    start_tool
    wait_for_overlay || return 1
    expect "settings file created as 30 0D 0A" file_bytes_are "$APP/Vantrel.ini" "30 0d 0a" || return 1
    select_region
    screenshot "${OVERLAY_SHOT:-overlay-with-hint-and-rubber-band}"
    xdotool click 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "Qel….tmp and Qel….tmp.bmp exist while the editor runs" expect_temp_pair || return 1
    expect "overlay hidden while the editor runs" overlay_gone || return 1
    expect "tool waits for the editor" tool_running || return 1
    expect "editor gets exactly the bitmap path" editor_got_only_bitmap || return 1
    expect "bitmap is the pattern's (10,20)-(109,69)" \
        crop_of_pattern "$EDITOR_DIR/copy.bmp" || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
    expect "no countdown window" never_seen countdown || return 1
}

# The countdown's client area has its designed size at the display's density,
# and its text stands centred across it, inside the label's scaled box.
countdown_laid_out() {
    local dpi="$1" left top width height ink ink_width ink_height ink_left ink_top
    read -r left top width height <<<"$(probe_window '残り時間' | sed -n 's/^client=//p')"
    [[ "$width $height" == "$((68 * dpi / 96)) $((34 * dpi / 96))" ]] || return 1
    import -window root -crop "${width}x${height}+${left}+${top}" +repage "$S/countdown-client.png"
    # The text's bounding box against the plain background, "17x10+24+9".
    ink="$(convert "$S/countdown-client.png" -format '%@' info:)"
    IFS='x+' read -r ink_width ink_height ink_left ink_top <<<"$ink"
    ((ink_width > 0 && ink_width < width)) || return 1
    # Centred within 3 pixels: the label's box itself stands 1.5 pixels left
    # of the middle at 96 dpi, and glyphs are not symmetric.
    local off=$((2 * ink_left + ink_width - width))
    ((off >= -6 && off <= 6)) || return 1
    ((ink_top >= 8 * dpi / 96 && ink_top + ink_height <= 25 * dpi / 96))
}

# Reads the countdown's texts through one probe, from before the window
# appears until it has gone: a Wine process per reading is too slow on a busy
# machine to see a text that lasts a second.
record_countdown_texts() {
    wine_in "$S/prefix" wine "$PROBE" texts '残り時間' "$(winpath "$S/countdown-texts.txt")" \
        >/dev/null 2>&1
}

# The whole seconds that remain of 3000 ms, never going up: perhaps the
# design's "０秒" before the first tick, then 2秒, 1秒 and 0秒, each lasting
# about a second. A busy machine may let the probe miss one of the first two,
# but never both.
counted_down() {
    local texts
    texts="$(uniq "$S/countdown-texts.txt" | tr '\n' ' ')"
    [[ "$texts" =~ ^(０秒\ )?(2秒\ )?(1秒\ )?0秒\ $ && "$texts" =~ [12]秒 ]]
}

scenario_countdown() {
    local dpi="${1:-96}"
    printf '3000' >"$APP/Vantrel.ini"
    record_countdown_texts &
    local recorder=$!
    start_tool
    expect "countdown window appears" wait_until "$TOOL_TIMEOUT" windows_named '残り時間' || {
        kill "$recorder" 2>/dev/null
        return 1
    }
    expect "countdown's client area is $((68 * dpi / 96))×$((34 * dpi / 96)), its text centred" \
        countdown_laid_out "$dpi" || {
        kill "$recorder" 2>/dev/null
        return 1
    }
    screenshot_window "countdown-window-at-$dpi-dpi" "$(windows_named '残り時間' | head -n 1)"
    wait "$recorder"
    touch "$S/countdown-texts.txt"
    expect "probe reads 2秒, 1秒, 0秒 in turn (read: $(uniq "$S/countdown-texts.txt" | tr '\n' ' '))" \
        counted_down || return 1
    wait_for_overlay || return 1
    sleep 0.3
    expect "countdown closed before the overlay appeared" countdown_closed_before_overlay || return 1
    expect "settings rewritten as 33 30 30 30 0D 0A" \
        file_bytes_are "$APP/Vantrel.ini" "33 30 30 30 0d 0a" || return 1
    expect "the overlay takes the keyboard" escape_on_overlay || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

set_dpi() {
    wine_in "$S/prefix" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$1" /f >/dev/null 2>&1
}

scenario_countdown_144_dpi() {
    set_dpi 144
    scenario_countdown 144
}

scenario_escape() {
    printf ' -20' >"$APP/Vantrel.ini"
    start_tool
    wait_for_overlay || return 1
    xdotool mousemove --sync 300 300
    expect "the overlay takes the keyboard" escape_on_overlay || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no file left" no_temp_files || return 1
    expect "settings normalised to 2D 32 30 0D 0A" file_bytes_are "$APP/Vantrel.ini" "2d 32 30 0d 0a" || return 1
    expect "editor never started" fails editor_started || return 1
    expect "no countdown for a negative delay" never_seen countdown || return 1
}

scenario_right_click_idle() {
    printf '0' >"$APP/Vantrel.ini"
    start_tool
    wait_for_overlay || return 1
    xdotool mousemove --sync 300 300 click 3
    expect_cancelled_end "$APP/Vantrel.ini" "30 0d 0a"
}

# The hint text takes the mouse: a right press on it must not reach the
# overlay, where it would end the tool. The pointer jumps onto the text, so
# the move that would push the text away is the text's own and goes nowhere.
scenario_press_on_hint_text() {
    start_tool
    wait_for_overlay || return 1
    local x=$((SCREEN_W * 3 / 4)) y=$((SCREEN_H * 3 / 4))
    xdotool mousemove --sync "$x" "$y" click 3
    sleep 1
    expect "right press on the hint text is not delivered" tool_running || return 1
    xdotool mousemove --sync 100 100 click 3
    expect "right press beside it ends the tool" tool_ends_with 0 || return 1
}

# Pixels around the point differ from the frozen pattern: something is
# painted there over the image.
hint_text_at() {
    local shot="$S/hint.png" differing
    import -window root -crop 40x16+$(($1 - 20))+$(($2 - 8)) +repage "$shot"
    convert "$WORK/pattern.png" -crop 40x16+$(($1 - 20))+$(($2 - 8)) +repage "$S/hint-pattern.png"
    differing="$(compare -metric AE "$shot" "$S/hint-pattern.png" null: 2>&1)"
    [[ "$differing" =~ ^[0-9]+$ ]] && ((differing > 20))
}

# At 144 dots per inch the toolkit's unit is 10 per pixel; the overlay and
# the crop must still be true pixels.
scenario_full_run_144_dpi() {
    set_dpi 144
    OVERLAY_SHOT=overlay-at-144-dpi scenario_full_run
}

scenario_no_association() {
    dissociate_bmp "$S/prefix"
    capture_until_cannot_edit || return 1
    expect "both temporary files exist while the box is open" expect_temp_pair || return 1
    screenshot_window cannot-edit-message "$(find_message_box)"
    close_cannot_edit || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

scenario_editor_path_with_space() {
    local tools="$S/tools"
    mkdir -p "$tools/my editor"
    cp "$EDITOR_EXE" "$tools/my editor/ed.exe"
    cp "$EDITOR_EXE" "$tools/my.exe" # the decoy a prefix search would start
    associate_bmp "$S/prefix" "$tools/my editor/ed.exe"
    EDITOR_DIR="$tools/my editor"
    start_tool
    wait_for_overlay || return 1
    select_region
    xdotool click 1
    expect "the real editor starts" wait_until 20 editor_started || return 1
    expect "it runs as …\\my editor\\ed.exe" \
        test "$(log_value "$EDITOR_DIR/editor-log.txt" arg0)" == "$(winpath "$tools/my editor/ed.exe")" || return 1
    expect "both temporary files exist while the editor runs" expect_temp_pair || return 1
    expect "editor gets exactly the bitmap path" editor_got_only_bitmap || return 1
    expect "the decoy my.exe never starts" test ! -e "$tools/editor-log.txt" || return 1
    touch "$EDITOR_DIR/quit" "$tools/quit"
    expect "tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
}

# Makes the settings file read-only the way Windows does; Wine maps that to
# the permission bits. Root ignores those, so as root the scenario's Wine
# runs as the unprivileged user "nobody", who owns the scenario's files.
run_wine_unprivileged() {
    command -v setpriv >/dev/null || return 1
    # Debian's Wine notes its server's directory in the prefix; that one is
    # root's, so the other user's server must make its own.
    rm -f "$S/prefix/wineserver"
    chmod o+x "$WORK" && chown -R 65534:65534 "$S" || return 1
    WINE_RUNNER=(setpriv --reuid=65534 --regid=65534 --clear-groups env -C "$S" HOME="$S")
}

make_read_only() {
    wine_in "$S/prefix" wine attrib +r "$(winpath "$1")" >/dev/null 2>&1
    # Readable, but opening it for appending (which changes nothing) fails.
    wine_in "$S/prefix" sh -c 'test -r "$1" && ! (: >>"$1") 2>/dev/null' _ "$1"
}

scenario_read_only_settings() {
    printf '750' >"$APP/Vantrel.ini"
    if [[ "$(id -u)" == 0 ]] && ! run_wine_unprivileged; then
        REASON="SKIP: as root, no way to run Wine as an unprivileged user (setpriv)"
        return 2
    fi
    expect "settings file made read-only" make_read_only "$APP/Vantrel.ini" || return 1
    start_tool
    expect "unhandled-failure message box appears" wait_until "$TOOL_TIMEOUT" find_message_box || return 1
    expect "box names failure 75" message_box_says '75' || return 1
    screenshot_window unhandled-failure-message "$(find_message_box)"
    expect "a click on its button closes the box" press_message_box_button || return 1
    expect "tool ends with status 1" tool_ends_with 1 || return 1
    expect "no overlay ever appeared" never_seen overlay || return 1
    expect "settings file unchanged (37 35 30)" file_bytes_are "$APP/Vantrel.ini" "37 35 30" || return 1
}

# The platform's own windows, pictures, launches and files, many times over:
# nothing may be left behind. The deliberate leak shows that the check sees one.
scenario_no_leaks() {
    cp "$LEAKCHECK_EXE" "$S/LeakCheck.exe"
    expect "LeakCheck finds no leak" wine_in "$S/prefix" wine "$S/LeakCheck.exe" || return 1
    expect "LeakCheck notices a deliberate leak" \
        fails wine_in "$S/prefix" wine "$S/LeakCheck.exe" --leak-on-purpose || return 1
}

# -- Where the hint text stands ----------------------------------------------------

# "left top width height" of LBL(0), then of LBL(1), on one line, as the
# overlay gives its labels to assistive tools.
hint_label_boxes() {
    probe_window Vantrel | sed -n 's/^label=\([-0-9]* [-0-9]* [-0-9]* [-0-9]*\) Vantrel中$/\1/p' |
        tr '\n' ' '
}

# With the pointer at (x, y) the labels stand exactly where the quarter
# opposite the pointer puts them: the grey LBL(1) centred on that quarter's
# middle by LBL(0)'s size, the black LBL(0) one pixel up and left of it.
# Sets LABEL_BOX to LBL(1)'s box.
labels_placed_for_pointer() {
    local x="$1" y="$2" centre_x centre_y l0 t0 w0 h0 l1 t1 w1 h1
    pointer_to "$x" "$y"
    centre_x=$((x > SCREEN_W / 2 ? SCREEN_W / 4 : SCREEN_W * 3 / 4))
    centre_y=$((y > SCREEN_H / 2 ? SCREEN_H / 4 : SCREEN_H * 3 / 4))
    read -r l0 t0 w0 h0 l1 t1 w1 h1 <<<"$(hint_label_boxes)"
    [[ -n "${h1:-}" ]] || return 1
    [[ "$l1 $t1" == "$((centre_x - w0 / 2)) $((centre_y - h0 / 2))" ]] || return 1
    [[ "$l0 $t0" == "$((l1 - 1)) $((t1 - 1))" ]] || return 1
    LABEL_BOX="$l1 $t1 $w1 $h1"
}

# On the screen, the grey text lies inside LBL(1)'s box at the same offset
# wherever the label stands, and the black text one pixel up and left of it.
hint_text_painted_in_label() {
    local l t w h gx gy gw gh bx by
    read -r l t w h <<<"$LABEL_BOX"
    # The quarter of the screen that holds the label.
    local quarter=($((l < SCREEN_W / 2 ? 0 : SCREEN_W / 2)) $((t < SCREEN_H / 2 ? 0 : SCREEN_H / 2))
        $((SCREEN_W / 2)) $((SCREEN_H / 2)))
    read -r gx gy gw gh <<<"$(ink_on_screen 128 128 128 "${quarter[@]}")"
    read -r bx by _ <<<"$(ink_on_screen 0 0 0 "${quarter[@]}")"
    [[ -n "${gh:-}" && "${bx:-} ${by:-}" == "$((gx - 1)) $((gy - 1))" ]] || return 1
    ((gx >= l && gy >= t && gx + gw <= l + w && gy + gh <= t + h)) || return 1
    local offset="$((gx - l)) $((gy - t)) $gw $gh"
    INK_OFFSET="${INK_OFFSET:-$offset}"
    [[ "$offset" == "$INK_OFFSET" ]]
}

# Until something moves them, the labels stand at their design places scaled
# to the display: LBL(0) at (0, 96) and LBL(1) at (1, 97) at 96 dpi, the
# latter at (1.5, 145.5) at 144 dpi, which may round either way.
labels_at_design_places() {
    local dpi="$1" l0 t0 l1 t1
    read -r l0 t0 _ _ l1 t1 _ <<<"$(hint_label_boxes)"
    [[ "$l0 $t0" == "0 $((96 * dpi / 96))" ]] || return 1
    local dx=$((2 * l1 * 96 - 2 * dpi)) dy=$((2 * t1 * 96 - 2 * 97 * dpi))
    ((dx >= -96 && dx <= 96 && dy >= -96 && dy <= 96))
}

scenario_hint_text_position() {
    local dpi="${1:-96}"
    # The pointer rests on the labels' design place, where a move that the
    # appearing overlay may see goes to a label and leaves them standing.
    xdotool mousemove --sync 50 $((110 * dpi / 96))
    start_tool
    expect "overlay appears" wait_until "$TOOL_TIMEOUT" overlay_shown || return 1
    expect "before any move the labels stand at their design places at $dpi dpi" \
        labels_at_design_places "$dpi" || return 1
    wait_for_overlay || return 1
    local point
    for point in "100 100" "1100 900"; do
        expect "labels opposite the pointer at ($point)" \
            wait_until 10 labels_placed_for_pointer "${point% *}" "${point#* }" || return 1
        expect "hint text painted in its labels with the pointer at ($point)" \
            hint_text_painted_in_label || return 1
    done
    expect "the overlay takes the keyboard" escape_on_overlay || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

scenario_hint_text_position_144_dpi() {
    set_dpi 144
    scenario_hint_text_position 144
}

# -- Cancelling a selection -------------------------------------------------------

# The rubber band in the upper left quarter is exactly the outline
# "left top width height", or absent when that is empty.
band_is() {
    [[ "$(ink_on_screen 0 0 0 0 0 $((SCREEN_W / 2)) $((SCREEN_H / 2)))" == "$1" ]]
}

band_follows_pointer() {
    pointer_to "$1" "$2"
    band_is "$3"
}

# A right click while selecting drops the rectangle and the tool goes on;
# Escape while selecting ends it without a capture.
scenario_cancel_while_selecting() {
    start_tool
    wait_for_overlay || return 1
    xdotool mousemove --sync 200 200 click 1
    expect "rubber band from (200,200) to the pointer at (300,260)" \
        wait_until 10 band_follows_pointer 300 260 "199 199 100 60" || return 1
    xdotool click 3
    expect "right click while selecting drops the rubber band" wait_until 10 band_is "" || return 1
    expect "and the tool keeps running" tool_running || return 1
    xdotool mousemove --sync 400 300 click 1
    expect "a new rectangle from (400,300) to the pointer at (500,350)" \
        wait_until 10 band_follows_pointer 500 350 "399 299 100 50" || return 1
    expect "the overlay takes the keyboard" escape_on_overlay || return 1
    expect "Escape while selecting ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no file left" no_temp_files || return 1
    expect "editor never started" fails editor_started || return 1
}

# -- Program folders --------------------------------------------------------------

# Moves the program into another folder of the scenario.
move_program_to() {
    mkdir -p "$1"
    mv "$APP/vantrel.exe" "$1/"
    rmdir "$APP"
    APP="$1"
}

# Ł and 中 have no place in the code page Wine uses here (1252): the settings
# file, the temporary pair and the editor's argument must all be in this
# folder, and nothing may be left.
scenario_folder_outside_code_page() {
    move_program_to "$S/Łukasz 中"
    OVERLAY_SHOT=overlay-folder-outside-code-page scenario_full_run || return 1
    expect "no settings or temporary file anywhere else" \
        test "$(find "$S" -path "$S/prefix" -prune -o \( -name 'Qel*' -o -name Vantrel.ini \) -print)" \
        == "$APP/Vantrel.ini" || return 1
}

# A whole capture up to the message that the bitmap cannot be edited.
capture_until_cannot_edit() {
    start_tool
    wait_for_overlay || return 1
    select_region
    xdotool click 1
    expect "message box titled Vantrel appears" wait_until 20 find_message_box || return 1
    expect "box says ビットマップを編集できない" message_box_says 'ビットマップを編集できない' || return 1
}

# Return closes that message, and the tool ends with status 0.
close_cannot_edit() {
    expect "a click on its button closes the box" press_message_box_button || return 1
    expect "tool ends with status 0" tool_ends_with 0 || return 1
}

# A folder whose Windows path has 249 characters: with its backslash more
# than the unique-file call takes (246). The tool says it cannot edit, and
# makes no file.
scenario_folder_too_long() {
    local base
    base="$(winpath "$S")\\"
    move_program_to "$S/$(printf 'l%.0s' $(seq $((249 - ${#base}))))"
    expect "the program folder's Windows path has 249 characters" \
        test "$(winpath "$APP" | wc -m)" == 249 || return 1
    capture_until_cannot_edit || return 1
    expect "no temporary file made" no_temp_files || return 1
    close_cannot_edit || return 1
    expect "still no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started || return 1
}

file_hidden() {
    wine_in "$S/prefix" wine attrib "$(winpath "$1")" 2>/dev/null | grep -q '^[A-Z ]*H[A-Z ]* Z:'
}

# Replacing a hidden file fails on Windows; it is rewritten in place instead.
scenario_hidden_settings() {
    printf -- '-5' >"$APP/Vantrel.ini"
    wine_in "$S/prefix" wine attrib +h "$(winpath "$APP/Vantrel.ini")" >/dev/null 2>&1
    expect "settings file made hidden" file_hidden "$APP/Vantrel.ini" || return 1
    start_tool
    wait_for_overlay || return 1
    expect "settings rewritten as 2D 35 0D 0A" file_bytes_are "$APP/Vantrel.ini" "2d 35 0d 0a" || return 1
    expect "settings file still hidden" file_hidden "$APP/Vantrel.ini" || return 1
    expect "the overlay takes the keyboard" escape_on_overlay || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
}

# -- The keyboard after a countdown ------------------------------------------------

other_program_window() { windows_named 'Untitled - Notepad' | head -n 1; }

# A move with --sync to where the pointer already is never returns, so the
# pointer moves once and only the click is tried again.
click_until_focused() {
    local window="$1" x="$2" y="$3" try
    xdotool mousemove --sync "$x" "$y"
    for try in 1 2 3; do
        xdotool click 1
        wait_until 1 has_keyboard "$window" && return 0
    done
    return 1
}

# The user clicks another program during the countdown, which then has the
# keyboard; the overlay must take it when it appears, or Escape goes astray.
scenario_other_program_clicked_during_countdown() {
    local other x y width height
    wine_in "$S/prefix" wine notepad >/dev/null 2>&1 &
    expect "another program's window appears" wait_until "$TOOL_TIMEOUT" other_program_window ||
        return 1
    other="$(other_program_window)"
    printf '4000' >"$APP/Vantrel.ini"
    start_tool
    expect "countdown window appears" wait_until "$TOOL_TIMEOUT" windows_named '残り時間' || return 1
    read -r x y width height <<<"$(window_geometry "$other")"
    # Near the other window's lower right corner, away from the countdown;
    # on a busy machine Wine may let a click pass, so it is given three tries.
    expect "the other program has the keyboard during the countdown" \
        click_until_focused "$other" $((x + width - 30)) $((y + height - 30)) || return 1
    expect "countdown still shown" windows_named '残り時間' || return 1
    wait_for_overlay || return 1
    expect "the overlay has the keyboard" wait_until 5 has_keyboard "$(find_overlay)" || return 1
    xdotool key Escape
    expect "Escape on the overlay ends the tool with status 0" tool_ends_with 0 || return 1
}

# -- A bitmap name that is taken --------------------------------------------------

# Only the unique file's name is reserved. With every name the bitmap could
# get already taken (Wine counts the unique part in hexadecimal, 0 to ffff),
# the tool says it cannot edit, removes its unique file and leaves the other
# files alone.
scenario_bitmap_name_taken() {
    local n name
    for ((n = 0; n <= 0xffff; n++)); do
        printf -v name 'Qel%x.tmp.bmp' "$n"
        printf 'not ours' >"$APP/$name"
    done
    capture_until_cannot_edit || return 1
    close_cannot_edit || return 1
    expect "its unique file removed" \
        test -z "$(find "$APP" -maxdepth 1 -name 'Qel*' ! -name 'Qel*.tmp.bmp')" || return 1
    expect "all 65536 other files still there, untouched" \
        test "$(find "$APP" -maxdepth 1 -name 'Qel*.tmp.bmp' -size 8c | wc -l)" == 65536 || return 1
    expect "editor never started" fails editor_started || return 1
}

# -- Runner -----------------------------------------------------------------------------

ONLY=() # scenario names given on the command line; none runs them all
run_scenario() {
    local name="$1" function="$2" status
    if ((${#ONLY[@]} > 0)) && [[ " ${ONLY[*]} " != *" $name "* ]]; then return 0; fi
    REASON=
    begin_scenario "$name"
    "$function"
    status=$?
    if ((status == 1)); then # keep what shows what happened
        cp "$S/windows.log" "$ARTIFACTS/$name-windows.log" 2>/dev/null
        cp "$S/wine.out" "$ARTIFACTS/$name-wine.out" 2>/dev/null
    fi
    end_scenario
    report_scenario "$name" "$status"
}

main() {
    ONLY=("$@")
    mkdir -p "$ARTIFACTS"
    build_programs
    WORK="$(mktemp -d /tmp/vantrel-e2e.XXXXXX)"
    trap cleanup EXIT
    start_xvfb "$SCREEN_W" "$SCREEN_H" || exit 1
    paint_pattern "$WORK/pattern.png" "$SCREEN_W" "$SCREEN_H"
    make_prefix "$WORK/template"

    run_scenario 1-full-run scenario_full_run
    run_scenario 2-countdown scenario_countdown
    run_scenario 2b-countdown-at-144-dpi scenario_countdown_144_dpi
    run_scenario 3a-escape scenario_escape
    run_scenario 3b-right-click-idle scenario_right_click_idle
    run_scenario 3c-press-on-hint-text scenario_press_on_hint_text
    run_scenario 3d-cancel-while-selecting scenario_cancel_while_selecting
    run_scenario 4-no-association scenario_no_association
    run_scenario 5-editor-path-with-space scenario_editor_path_with_space
    run_scenario 6-read-only-settings scenario_read_only_settings
    run_scenario 7-no-leaks scenario_no_leaks
    run_scenario 8-full-run-at-144-dpi scenario_full_run_144_dpi
    run_scenario 9a-hint-text-position scenario_hint_text_position
    run_scenario 9b-hint-text-position-at-144-dpi scenario_hint_text_position_144_dpi
    run_scenario 10-folder-outside-code-page scenario_folder_outside_code_page
    run_scenario 11-folder-too-long scenario_folder_too_long
    run_scenario 12-hidden-settings scenario_hidden_settings
    run_scenario 13-other-program-clicked-during-countdown \
        scenario_other_program_clicked_during_countdown
    run_scenario 14-bitmap-name-taken scenario_bitmap_name_taken

    if ((FAILURES > 0)); then
        echo "$FAILURES scenario(s) failed"
        exit 1
    fi
    echo "all scenarios passed"
}

main "$@"
