#!/usr/bin/env bash
# End-to-end tests of the native Linux vantrel on a real GNOME Shell 43,
# headless, with its own screenshot portal (xdg-desktop-portal with the
# GNOME back end, the shell's access dialog): one shell for the whole suite,
# run as "nobody" when we are root, driven through mutter's remote desktop
# input and checked against the shell's own screenshots and the tool's
# protocol log.
#
#   bash tests/e2e-gnome/run.sh [filter]
#
# filter: run only the scenarios whose name contains it.
# VANTREL_BIN: the program to test (default: the build's own, built here).
# VANTREL_BUILD_DIR: the CMake build folder (default: build/).
# Prints PASS/FAIL/SKIP per scenario; exits non-zero when any scenario fails.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../lib/linux-suite.sh" "$@"
source "$HERE/../e2e-wayland/lib.sh"
source "$HERE/../e2e-wayland/portal.sh"
source "$HERE/lib.sh"

S=

cleanup() {
    [[ -n "${S:-}" && "$S" != "${DESKTOP:-}" ]] && end_scenario
    stop_gnome
    [[ -n "${WORK:-}" && -d "$WORK" ]] && rm -rf "$WORK"
}

# -- One scenario on the suite's desktop --------------------------------------------------

# The tool's own folders, as in the other suites, and the shell's socket in
# its runtime folder; it runs as the desktop's user, on the session bus,
# logging its Wayland protocol (how the tests see which window has the
# keyboard).
begin_scenario() {
    S="$WORK/$1"
    make_tool_folders "$EDITOR_BIN"
    ln -s "$DESKTOP/runtime/$GNOME_SOCKET" "$S/runtime/$GNOME_SOCKET"
    give_to_user "$S"
    tool_environment
}

tool_environment() {
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY="$GNOME_SOCKET" XDG_CURRENT_DESKTOP=GNOME
        DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS_ADDRESS" WAYLAND_DEBUG=client "$@" "${AS_USER[@]}")
}

end_scenario() {
    find "$S" -name TestEditor -execdir touch quit \; 2>/dev/null
    [[ -n "${TOOL_PID:-}" ]] && tool_running && stop_pid "$TOOL_PID"
    TOOL_PID=
    stop_launched_tool
    stop_pid "${LAUNCHER_PID:-}"
    stop_pid "${BUS_WATCH_PID:-}"
    LAUNCHER_PID= BUS_WATCH_PID=
    if input_program_started && shell_running; then
        dismiss_access_dialog
        leave_overview
        set_animations false
    fi
    stop_mutter_input
    S=
}

# Every scenario starts on the desktop with the overview left, no dialog
# open and a pointer and keyboard of its own; screenshots are allowed unless
# it says first-use (nothing stored: the shell asks).
on_gnome() {
    expect "GNOME Shell still runs" shell_running || return 1
    expect "its remote desktop session gives a pointer and a keyboard" start_mutter_input ||
        return 1
    # The first motion only makes the pointer; the second puts it away from
    # every region the scenarios look at.
    mutter_input goto 640 600 && mutter_input sleep 300 && mutter_input goto 640 600 || return 1
    expect "no access dialog is left open" dismiss_access_dialog || return 1
    expect "the overview is left" leave_overview || return 1
    if [[ "${1:-}" == first-use ]]; then
        expect "no answer about screenshots is stored" forget_screenshot_answer
    else
        expect "screenshots are allowed in the permission store" grant_screenshots
    fi
}

# The region every capture takes: clear of the top bar (its clock), of the
# banner the shell shows at its start, of the pointer and of the tool's
# windows, which the shell places at the top left.
REGION=(100 200 200 100)
reference_of_region() {
    expect "the shell's own picture of the region is taken" \
        shell_shot "$S/region.png" "${REGION[@]}"
}

# Two clicks through the remote desktop input: anchor at the region's
# corner, move through its middle to the opposite one, click there.
select_region() {
    local x="${REGION[0]}" y="${REGION[1]}" w="${REGION[2]}" h="${REGION[3]}"
    expect "the pointer enters the overlay" pointer_onto_overlay "$x" "$y" || return 1
    mutter_input click left &&
        mutter_input move $((w / 2)) $((h / 2)) && mutter_input move $((w / 2)) $((h / 2)) &&
        mutter_input click left
}

# Mutter gives a window that has just taken the keyboard the pointer only at
# a motion once the window is on its stage; a click before that goes to no
# one. The pointer steps a pixel aside and back onto X Y until the overlay
# has it.
pointer_onto_overlay() {
    local x="$1" y="$2" try poll
    for ((try = 0; try < 10; try++)); do
        mutter_input goto $((x + 1)) "$y" && mutter_input goto "$x" "$y" || return 1
        for poll in 1 2 3; do
            overlay_has_pointer && return 0
            sleep 0.1
        done
    done
    return 1
}

# The editor has the bitmap, and it equals the shell's own picture.
expect_capture() {
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "Qel….tmp (empty) and Qel….tmp.bmp exist while the editor runs" expect_temp_pair ||
        return 1
    expect "editor gets exactly one argument, the bitmap" editor_got_only_bitmap || return 1
    expect "bitmap equals the shell's own picture of the region (compare -metric AE 0)" \
        same_picture "$EDITOR_DIR/copy.bmp" "$S/region.png"
}

expect_clean_end() {
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
    expect "no picture of the portal's is left" no_portal_pictures
}

no_portal_pictures() { [[ -z "$(portal_pictures)" ]]; }

wait_for_overlay() {
    wait_until "${1:-30}" overlay_up_or_tool_ended
    expect "the overlay takes the keyboard" overlay_has_keyboard
}
overlay_up_or_tool_ended() { overlay_has_keyboard || fails tool_running; }

screenshot() { shell_shot "$S/screen.png" && cp "$S/screen.png" "$ARTIFACTS/$1.png"; }

# A window of the tool shown framed: libdecor's 24-pixel bar as wide as the
# window (so wholly on the screen), and below it the content, which is not
# what the screen showed before ($S/before.png) and holds dark pixels of its
# text on its face. With `titled`, the bar holds light pixels of the title
# about the window's middle. The window's picture is kept in $S/window.png.
# Usage: framed_window_shown WIDTH CONTENT_HEIGHT [titled]
framed_window_shown() {
    local width="$1" height="$2" bar bar_width bar_height x y
    [[ -s "$S/before.png" ]] || return 1 # without it, "not what was there" could not fail
    bar="$(title_bar_on_screen)" || return 1
    read -r bar_width bar_height x y <<<"$bar"
    ((bar_width == width && bar_height == LIBDECOR_BAR)) || return 1
    local geometry="${width}x$((LIBDECOR_BAR + height))+$x+$y"
    convert "$S/window-shot.png" -crop "$geometry" +repage "$S/window.png" || return 1
    convert "$S/window.png" -crop "${width}x$height+0+$LIBDECOR_BAR" +repage "$S/content.png" ||
        return 1
    fails same_as_crop "$S/content.png" "$S/before.png" "${width}x$height+$x+$((y + LIBDECOR_BAR))" ||
        return 1
    (($(pixels_that_are "$S/content.png" dark) >= 20)) || return 1
    if [[ "${3:-}" == titled ]]; then
        convert "$S/window.png" -crop "120x$LIBDECOR_BAR+$((width / 2 - 60))+0" +repage \
            "$S/title.png" || return 1
        (($(pixels_that_are "$S/title.png" light) >= 30)) || return 1
    fi
}

# -- Scenarios: screenshots allowed --------------------------------------------------------

scenario_full_capture() {
    on_gnome && reference_of_region || return 1
    start_tool
    wait_for_overlay || return 1
    expect "the portal's picture is deleted once read" no_portal_pictures || return 1
    screenshot overlay
    select_region || return 1
    expect_capture || return 1
    expect_clean_end
}

scenario_escape() {
    on_gnome || return 1
    start_tool
    wait_for_overlay || return 1
    mutter_input key escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started || return 1
    expect "no picture of the portal's is left" no_portal_pictures
}

# The shell draws no frame for our windows: libdecor does. The countdown's
# bar is too narrow for its title, which is set all the same; the message
# (no editor) shows its title in the bar.
scenario_countdown_and_message() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '2000' >"$SETTINGS"
    give_to_user "$S/config"
    unregister_editor
    on_gnome || return 1
    expect "the screen before the tool starts" shell_shot "$S/before.png" || return 1
    start_tool
    expect "the countdown window takes the keyboard" wait_until 20 window_has_keyboard '残り時間' ||
        return 1
    expect "it is titled 残り時間" grep -aq 'set_title("残り時間")' "$S/err" || return 1
    expect "it is shown framed: libdecor's bar above the 68x34 content, its text drawn" \
        wait_until 10 framed_window_shown 68 34 || return 1
    cp "$S/window.png" "$ARTIFACTS/countdown.png"
    wait_for_overlay || return 1
    select_region || return 1
    expect "the message Vantrel takes the keyboard" wait_until 20 message_has_keyboard ||
        return 1
    expect "both temporary files exist while it is open" expect_temp_pair || return 1
    local x y width height
    read -r x y width height <<<"$(last_window_geometry)"
    expect "it is shown framed, wholly on the screen, its title in the bar" \
        wait_until 10 framed_window_shown "$width" $((height - LIBDECOR_BAR)) titled || return 1
    cp "$S/window.png" "$ARTIFACTS/message.png"
    mutter_input key return
    expect "Return closes it; the tool ends with status 0" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files
}

# -- Scenarios: first use, GNOME's dialog asks ---------------------------------------------

# The question comes when the tool asks the portal, its focus on Deny.
expect_question() {
    expect "GNOME's dialog asks, its focus on Deny" wait_until 30 access_dialog_focused_on deny ||
        return 1
    cp "$S/access.png" "$ARTIFACTS/access-dialog.png"
}

scenario_first_use_allow() {
    on_gnome first-use && reference_of_region || return 1
    start_tool
    expect_question || return 1
    answer_access_dialog allow || return 1
    wait_for_overlay || return 1
    expect "GNOME stored the answer" test "$(stored_permission)" == "['yes']" || return 1
    select_region || return 1
    expect_capture || return 1
    expect_clean_end
}

# The user takes their time: Allow comes 32 s after the question, later than
# the portal waits for the shell's dialog (25 s) and the tool for the
# portal (30 s).
ANSWER_AFTER=32

scenario_first_use_allow_late() {
    on_gnome first-use && reference_of_region || return 1
    start_tool
    expect_question || return 1
    local asked=$SECONDS
    wait_until $((ANSWER_AFTER + 5)) answer_due_or_tool_gave_up "$asked"
    expect "the tool still waits for the user ${ANSWER_AFTER} s after the question" \
        fails tool_gave_up || return 1
    expect "the dialog is still open" access_dialog_focused_on deny || return 1
    answer_access_dialog allow || return 1
    if ! wait_for_overlay 20; then
        local stored
        stored="$(stored_permission)"
        late_answer_lost &&
            REASON+=" (the question was the portal's, not the tool's own: xdg-desktop-portal gave up on GNOME's dialog at its 25-s D-Bus call limit, 'Failed to show access dialog: Timeout was reached', stored ${stored:-nothing} and never answered the request)"
        return 1
    fi
    select_region || return 1
    expect_capture || return 1
    expect_clean_end
}

answer_due_or_tool_gave_up() { ((SECONDS - $1 >= ANSWER_AFTER)) || tool_gave_up; }
tool_gave_up() { fails tool_running || stderr_says 'no answer from the screenshot portal'; }

# The tool asks the shell itself for as long as the user takes; only where
# it cannot does the portal ask, and the portal gives up after 25 s.
late_answer_lost() {
    tail -n +"$SESSION_LOG_FROM" "$DESKTOP/session.log" |
        grep -q 'Failed to show access dialog: Timeout was reached'
}

# Deny: the question closes, then the report comes up, says that nothing
# was stored, and OK ends the run with nothing left; the next start asks again.
scenario_first_use_deny() {
    on_gnome first-use || return 1
    expect "the screen before the tool starts" shell_shot "$S/before.png" || return 1
    start_tool
    expect_question || return 1
    answer_access_dialog deny || return 1
    expect "the dialog closes" wait_until 10 fails access_dialog_shown || return 1
    expect "the failure report Vantrel takes the keyboard" \
        wait_until 20 message_has_keyboard || return 1
    expect "standard error says the next start asks again" \
        stderr_says 'Nothing was stored: the next start asks again' || return 1
    expect_whole_report || return 1
    mutter_input key return
    expect "Return (OK) ends the tool with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "no picture of the portal's is left" no_portal_pictures || return 1
    expect "editor never started" fails editor_started || return 1
    expect "no answer is stored" test -z "$(stored_permission)"
}

# A refusal the desktop stored for good (GNOME's own question, answered Deny
# through the portal): the report names the command that takes it back, and
# that command does.
scenario_stored_refusal() {
    on_gnome first-use || return 1
    expect "a refusal is stored" refuse_screenshots || return 1
    expect "the screen before the tool starts" shell_shot "$S/before.png" || return 1
    start_tool
    expect "the failure report Vantrel takes the keyboard" \
        wait_until 30 message_has_keyboard || return 1
    expect "standard error says how to take the refusal back" stderr_says 'taken back with:$' ||
        return 1
    local command
    command="$(command_after_taken_back "$S/err")"
    expect_whole_report || return 1
    mutter_input key return
    expect "Return (OK) ends the tool with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "no picture of the portal's is left" no_portal_pictures || return 1
    expect "the command named allows screenshots again: $command" \
        allowed_again_by "$command"
}

refuse_screenshots() {
    store_call SetPermission screenshot true screenshot '' "['no']" >/dev/null &&
        [[ "$(stored_permission)" == "['no']" ]]
}

# The report lies wholly on the screen, framed, its title in the bar.
expect_whole_report() {
    local x y width height
    read -r x y width height <<<"$(last_window_geometry)"
    expect "the whole report is on the screen (its window is ${width} pixels wide, the screen ${GNOME_WIDTH}), framed, its title in the bar" \
        wait_until 10 framed_window_shown "$width" $((height - LIBDECOR_BAR)) titled || return 1
    cp "$S/window-shot.png" "$ARTIFACTS/failure-report.png"
}

# The command on the lines after "taken back with:", a line ending in a
# backslash going on on the next.
command_after_taken_back() {
    awk '/taken back with:$/ { on = 1; next } on { print; if (!/\\$/) exit }' "$1"
}

allowed_again_by() {
    "${SESSION[@]}" sh -c "$1" >/dev/null 2>&1 && [[ "$(stored_permission)" == "['yes']" ]]
}

# -- Scenarios: the overview ---------------------------------------------------------------

# A launcher window gets a token while it has the keyboard; then the
# overview opens, and the tool starts with the token.
scenario_overview_with_token() {
    on_gnome || return 1
    start_in_session "$S/launcher.log" "$S/launcher.err" "$GNOME_PROGRAMS/TokenLauncher"
    LAUNCHER_PID=$STARTED_PID
    expect "a launcher window has the keyboard and a token for it" \
        wait_until 20 grep -q '^token ' "$S/launcher.log" || return 1
    local token
    token="$(sed -n 's/^token //p' "$S/launcher.log" | tail -n1)"
    expect "the overview opens" open_overview || return 1
    expect "it takes the keyboard from the launcher" wait_until 10 launcher_lost_keyboard ||
        return 1
    tool_environment XDG_ACTIVATION_TOKEN="$token"
    start_tool
    expect "the tool activates its overlay with the launcher's token" \
        wait_until 30 grep -aq "activate(\"$token\"" "$S/err" || return 1
    if ! wait_for_overlay 20; then
        overview_active && REASON+=" (the overview is still open and the overlay is a window behind it; the shell took the keyboard from the launcher, so mutter no longer honours its token)"
        screenshot overview-with-overlay
        return 1
    fi
    screenshot overlay-from-overview
    mutter_input key escape
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files
}

screen_settled() {
    shell_shot "$S/settling.png" && shell_shot "$S/screen.png" &&
        same_picture "$S/settling.png" "$S/screen.png"
}

launcher_lost_keyboard() {
    [[ "$(grep '^keyboard ' "$S/launcher.log" | tail -n1)" == "keyboard leave" ]]
}

# dbus-monitor on the session bus, as the session's user: what the shell
# says of its overview (its property's changes, and its answers to anyone
# who reads it) and the requests for screenshots made to the portal.
start_bus_watch() {
    : >"$S/bus-watch.log"
    give_to_user "$S/bus-watch.log"
    "${SESSION[@]}" dbus-monitor --session \
        "type='signal',sender='org.gnome.Shell',interface='org.freedesktop.DBus.Properties',path='/org/gnome/Shell'" \
        "type='method_call',interface='org.freedesktop.DBus.Properties',member='Get',path='/org/gnome/Shell'" \
        "type='method_return',sender='org.gnome.Shell'" \
        "type='method_call',interface='org.freedesktop.portal.Screenshot',member='Screenshot'" \
        >>"$S/bus-watch.log" 2>&1 &
    BUS_WATCH_PID=$!
    wait_until 10 grep -q '^signal .*member=NameAcquired' "$S/bus-watch.log"
}

# In the watch's log, the first request for a screenshot comes when the
# last thing the shell said of its overview, in a change or in an answer to
# a reading of OverviewActive, was that it is closed. (The shell sends the
# change a moment after it answers readings with the new value.)
asked_after_overview_closed() {
    awk '
        function field(name) {
            if (!match($0, " " name "=[^ ;]+")) return ""
            return substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 2)
        }
        /^(signal|method call|method return|error) / {
            if (/interface=org\.freedesktop\.portal\.Screenshot; member=Screenshot/) {
                asked = 1
                exit !closed
            }
            kind = ""
            if (/member=PropertiesChanged/) kind = "change"
            else if (/^method call .*member=Get/) { kind = "reading"; reading = field("sender") "/" field("serial") }
            else if (/^method return / && (field("destination") "/" field("reply_serial")) in readings) kind = "answer"
            next
        }
        kind == "change" && /string "OverviewActive"/ { kind = "overview"; next }
        kind == "reading" && /string "OverviewActive"/ { readings[reading] = 1; next }
        (kind == "overview" || kind == "answer") && /boolean (true|false)/ { closed = /false/; kind = "" }
        END { if (!asked) exit 1 }
    ' "$1"
}

set_animations() {
    "${SESSION[@]}" gsettings set org.gnome.desktop.interface enable-animations "$1"
}

# Launched from the overview's search, as a user does: the shell starts the
# desktop entry, which notes what the shell handed over and starts the tool
# in the scenario's folders. The overview closes; the tool waits for that
# before it asks for the picture, so the frozen picture is the desktop's, and
# the overlay, activated with the id of the shell's start, takes the keyboard.
VANTREL_KEYS=(47 30 49 20 19 18 38) # v a n t r e l

scenario_overview_search_launch() {
    on_gnome && reference_of_region || return 1
    # As a user has it: the overview slides away, taking its time.
    expect "the shell's animations are on" set_animations true || return 1
    # As on a desktop in use, the portal runs already: nothing slows the
    # tool's request down.
    expect "the screenshot portal runs" \
        wait_until 30 serves org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop || return 1
    write_launch_entry
    expect "a watch on the session bus notes the overview's changes and the requests" \
        start_bus_watch || return 1
    expect "the overview opens" open_overview || return 1
    local key
    for key in "${VANTREL_KEYS[@]}"; do mutter_input key "$key" || return 1; done
    # Return picks the search's first result once it has one.
    expect "the search shows its results" wait_until 10 screen_settled || return 1
    mutter_input key return
    expect "the shell starts the desktop entry" wait_until 20 test -s "$S/tool.pid" || return 1
    LAUNCHED_PID="$(cat "$S/tool.pid")"
    cp "$S/handed-over" "$ARTIFACTS/overview-launch-variables.txt"
    local startup_id
    startup_id="$(sed -n 's/^DESKTOP_STARTUP_ID=//p' "$S/handed-over")"
    expect "the shell hands over the id of the start it announced" test -n "$startup_id" ||
        return 1
    expect "the overview closes" wait_until 10 fails overview_active || return 1
    wait_until 30 overlay_has_keyboard
    expect "the overlay takes the keyboard" overlay_has_keyboard || return 1
    expect "the overlay was activated with that id as its token" \
        grep -aqF "activate(\"$startup_id\"" "$S/err" || return 1
    expect "the tool asked the portal for its picture only once the shell said the overview was closed" \
        asked_after_overview_closed "$S/bus-watch.log" || return 1
    select_region || return 1
    expect_capture || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" wait_until 20 test -s "$S/status" || return 1
    expect "with status 0" test "$(cat "$S/status")" == 0 || return 1
    LAUNCHED_PID=
    expect "both temporary files deleted" no_temp_files
}

# The desktop entry is there before the shell starts (the shell's search
# does not see one added later at once); its program, LAUNCH, does nothing
# until this scenario writes it.
LAUNCH_ENTRY='[Desktop Entry]
Type=Application
Name=Vantrel
Exec=%s
StartupNotify=true
'

write_launch_entry_placeholder() {
    printf '#!/bin/sh\nexit 1\n' >"$LAUNCH"
    chmod 755 "$LAUNCH"
    # shellcheck disable=SC2059 # the entry is the format
    printf "$LAUNCH_ENTRY" "$LAUNCH" >"$DESKTOP/home/.local/share/applications/vantrel-e2e.desktop"
}

# The entry's program runs as the session's user, in the shell's
# environment; it notes the launch variables the shell set, then runs the
# tool with the scenario's folders.
write_launch_entry() {
    {
        echo '#!/bin/sh'
        echo "env | grep -E '^(DESKTOP_STARTUP_ID|XDG_ACTIVATION_TOKEN)=' >$S/handed-over"
        printf '%q ' env -u DISPLAY HOME="$S/home" XDG_CONFIG_HOME="$S/config" \
            XDG_DATA_HOME="$S/data" XDG_DATA_DIRS="$DATA_DIRS" XDG_CONFIG_DIRS="$S/system" \
            XDG_RUNTIME_DIR="$S/runtime" TMPDIR="$S/tmp" WAYLAND_DISPLAY="$GNOME_SOCKET" \
            WAYLAND_DEBUG=client "$BIN"
        echo ">$S/out 2>$S/err &"
        echo "echo \$! >$S/tool.pid.part && mv $S/tool.pid.part $S/tool.pid"
        echo "wait \$!"
        echo "echo \$? >$S/status"
    } >"$LAUNCH"
}

stop_launched_tool() {
    [[ -n "${LAUNCHED_PID:-}" ]] && kill "$LAUNCHED_PID" 2>/dev/null
    [[ -n "${LAUNCHED_PID:-}" ]] && wait_until 10 process_gone "$LAUNCHED_PID"
    LAUNCHED_PID=
}

# -- Runner -------------------------------------------------------------------------------

SCENARIOS=(
    "1-full-capture scenario_full_capture"
    "1b-escape scenario_escape"
    "1c-countdown-and-message-framed scenario_countdown_and_message"
    "2-first-use-allow scenario_first_use_allow"
    "2b-first-use-allow-late scenario_first_use_allow_late"
    "2c-first-use-deny scenario_first_use_deny"
    "2d-stored-refusal scenario_stored_refusal"
    "3b-overview-search-launch scenario_overview_search_launch"
)

# What mutter does not allow, shown when VANTREL_E2E_OPEN_FAULTS=1: a token a
# launcher got before the overview opened is not honoured once the overview
# has taken the launcher's keyboard.
OPEN_FAULTS=(
    "3-overview-with-token scenario_overview_with_token"
)
[[ "${VANTREL_E2E_OPEN_FAULTS:-0}" == 1 ]] && SCENARIOS+=("${OPEN_FAULTS[@]}")

# The desktop's logs of the scenario's time are kept with its own.
run_scenario() {
    SCENARIO_FUNCTION="$2"
    rm -f "$ARTIFACTS/$1-"* # what an earlier run kept
    run_reported "$1" "$1" "$1-" with_desktop_logs \
        err out input.log launcher.log launcher.err handed-over session.log shell.log bus-watch.log \
        access.png window-shot.png screen.png region.png before.png
}

with_desktop_logs() {
    local shell_from status
    SESSION_LOG_FROM=$(($(wc -l <"$DESKTOP/session.log") + 1))
    shell_from=$(($(wc -l <"$DESKTOP/shell.log") + 1))
    "$SCENARIO_FUNCTION"
    status=$?
    tail -n +"$SESSION_LOG_FROM" "$DESKTOP/session.log" >"$S/session.log"
    tail -n +"$shell_from" "$DESKTOP/shell.log" >"$S/shell.log"
    return "$status"
}

main() {
    if ! command -v gnome-shell >/dev/null || ! command -v gsettings >/dev/null; then
        echo "SKIP all: gnome-shell is not installed"
        exit 0
    fi
    mkdir -p "$ARTIFACTS"
    WORK="$(mktemp -d /tmp/vantrel-e2e-gnome.XXXXXX)"
    chmod 755 "$WORK"
    trap cleanup EXIT
    build_test_programs e2e-wayland/MutterInput e2e-gnome/{ShellShot,TokenLauncher}
    PORTAL_PROGRAMS="$TEST_PROGRAMS"
    GNOME_PROGRAMS="$TEST_PROGRAMS"
    DESKTOP="$WORK/desktop"
    S="$DESKTOP"
    LAUNCH="$WORK/launch.sh"
    mkdir -p "$DESKTOP/home/.local/share/applications"
    write_launch_entry_placeholder
    if ! start_gnome; then
        echo "FAIL desktop: $REASON"
        cp "$DESKTOP"/{shell,session}.log "$ARTIFACTS/" 2>/dev/null
        exit 1
    fi
    S=
    run_scenarios
}

main "$@"
