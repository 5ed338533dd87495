#!/usr/bin/env bash
# End-to-end tests of the native Linux vantrel on a real KWin 5.27 with the
# real screenshot portal (xdg-desktop-portal and its KDE back end): every
# scenario on a headless KWin of its own, with buses of its own (run as
# "nobody" when we are root), driven through KWin's fake input protocol,
# checked against the portal's own pictures, KWin's list of its windows and
# the log of a window of another program. KWin has the layer shell but no
# screencopy for ordinary clients, so the tool reads the screen through the
# portal there.
#
#   bash tests/e2e-kde/run.sh [filter]
#
# filter: run only the scenarios whose name contains it.
# VANTREL_BIN: the program to test (default: the build's own, built here).
# VANTREL_BUILD_DIR: the CMake build folder (default: build/).
# Prints PASS/FAIL/SKIP per scenario; exits non-zero when any scenario fails.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../lib/linux-suite.sh" "$@"
source "$HERE/../e2e-wayland/lib.sh"
source "$HERE/kwin.sh"

# What the suite needs of the machine; without it every scenario skips.
missing_parts() {
    local part
    for part in /usr/bin/kwin_wayland /usr/libexec/xdg-desktop-portal \
        /usr/share/xdg-desktop-portal/portals/kde.portal \
        /usr/share/plasma-wayland-protocols/fake-input.xml /usr/bin/gdbus /usr/bin/jq; do
        [[ -e "$part" ]] || echo "$part"
    done
}

cleanup() {
    [[ -n "${S:-}" ]] && end_scenario
    [[ -n "${WORK:-}" && -d "$WORK" ]] && rm -rf "$WORK"
}

# -- One scenario's world -----------------------------------------------------------------

begin_scenario() {
    S="$WORK/$1"
    make_tool_folders "$EDITOR_BIN"
    # The portal saves its pictures in ~/Pictures, and fails without it.
    mkdir -p "$S/home/Pictures"
    give_to_user "$S"
}

end_scenario() {
    find "$S" -name TestEditor -execdir touch quit \; 2>/dev/null
    [[ -n "${TOOL_PID:-}" ]] && tool_running && stop_pid "$TOOL_PID"
    TOOL_PID=
    stop_pid "${PEER_PID:-}"
    PEER_PID=
    stop_kwin
    S=
}

# KWin with its portal, the fake input, and a window of another program
# that has the keyboard until a window of the tool takes it. The tool runs
# in the session as the desktop's user.
kde_desktop() {
    expect "KWin starts with its session bus" start_kwin || return 1
    expect "KWin offers fake input to our input program" start_kwin_input || return 1
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    "${KDE_SESSION[@]}" "$PEER_BIN" 64x64 >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    expect "another program's window has the keyboard" wait_until 20 peer_has_keyboard || return 1
    # Away from where KWin places windows (the middle), so that no tooltip
    # of a title bar button shows in a picture.
    kwin_input goto 40 680 || return 1
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 DBUS_SESSION_BUS_ADDRESS="$KDE_BUS_ADDRESS"
        "${AS_USER[@]}")
}

# The overlay is a layer surface with the keyboard to itself: the window
# beneath loses the keyboard, and KWin lists a borderless window of the
# tool over the whole screen but its last column and row.
overlay_shown() {
    kwin_windows | jq -e --argjson pid "$TOOL_PID" \
        'select(.pid == $pid and .noBorder and .frame[0] == 0 and .frame[1] == 0 and
            .frame[2] >= 1279 and .frame[3] >= 719)' >/dev/null
}

wait_for_overlay() {
    wait_until 40 peer_lost_keyboard_or_tool_ended
    expect "the overlay takes the keyboard" peer_lost_keyboard || return 1
    expect "KWin shows the overlay over the screen" wait_until 20 overlay_shown
}

peer_lost_keyboard_or_tool_ended() { peer_lost_keyboard || fails tool_running; }

# The portal's picture; kept among the artifacts for people.
screenshot() { portal_shot "$S/shot.png" && cp "$S/shot.png" "$ARTIFACTS/$1.png"; }

# REFERENCE: the portal's picture of the screen before the tool starts. The
# first request also starts the portal, which takes seconds.
take_reference() { expect "the portal's pictures settle" wait_until 40 kde_screen_settled; }

# KWin's title bar above the window of that caption: KWin frames it, and in
# the portal's picture, taken while the window is up, the bar's area differs
# from the reference. The picture is kept as an artifact.
expect_kwin_frame() {
    local caption="$1" artifact="$2" window bar
    window="$(kwin_window "$caption" "$TOOL_PID")"
    expect "KWin frames $caption with a title bar (server-side decoration)" kwin_framed "$window" ||
        return 1
    expect "a picture of the screen is taken while it is up" screenshot "$artifact" || return 1
    bar="$(kwin_title_bar_area "$window")"
    expect "the title bar $bar is painted over what was there" \
        fails same_area "$S/shot.png" "$REFERENCE" "$bar"
}

# -- Scenarios --------------------------------------------------------------------------------

# The reference is the portal's own picture, asked for as any program of the
# session would: KWin gives ordinary clients no screencopy. The selection
# straddles the peer's top-left corner: the desktop's black and the peer's
# noise, so that a crop from the wrong place cannot match.
scenario_full_capture() {
    kde_desktop && take_reference || return 1
    local peer corner x y
    peer="$(kwin_window vantrel-peer | jq -r '.buffer | "\(.[2])x\(.[3])+\(.[0])+\(.[1])"')"
    corner="$(convert "$REFERENCE" -format '%@' info:)"
    expect "the portal's picture shows the peer where KWin put it ($peer), and nothing else" \
        test "$corner" == "$peer" || return 1
    IFS=+ read -r _ x y <<<"$peer"
    start_tool
    wait_for_overlay || return 1
    expect "the portal's file is deleted once read" fails portal_files_in_home || return 1
    kwin_select $((x - 30)) $((y - 20)) $((x + 70)) $((y + 30)) || return 1
    expect "editor starts" wait_until 20 editor_started || return 1
    expect "the temporary pair exists while the editor runs" expect_temp_pair || return 1
    expect "editor gets exactly one argument, the bitmap" editor_got_only_bitmap || return 1
    expect "bitmap equals the portal's picture at 100x50+$((x - 30))+$((y - 20))" \
        same_as_crop "$EDITOR_DIR/copy.bmp" "$REFERENCE" "100x50+$((x - 30))+$((y - 20))" ||
        return 1
    expect "the overlay is gone while the editor runs" wait_until 10 peer_has_keyboard || return 1
    touch "$EDITOR_DIR/quit"
    expect "tool ends with status 0 after the editor" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files || return 1
    expect "no picture of the portal's left" fails portal_files_in_home
}

scenario_escape() {
    kde_desktop || return 1
    start_tool
    wait_for_overlay || return 1
    screenshot overlay
    kwin_input key escape || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "no picture of the portal's left" fails portal_files_in_home || return 1
    expect "the window beneath has the keyboard again" wait_until 10 peer_has_keyboard
}

# A long countdown, so that the portal's picture of it comes in time.
scenario_countdown() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '5000' >"$SETTINGS"
    give_to_user "$S/config"
    kde_desktop && take_reference || return 1
    start_tool
    expect "KWin shows the countdown window 残り時間" \
        wait_until 20 kwin_window_shown '残り時間' "$TOOL_PID" || return 1
    expect "its content is 68x34" test "$(kwin_window '残り時間' "$TOOL_PID" |
        jq -r '.buffer | "\(.[2])x\(.[3])"')" == 68x34 || return 1
    expect "it has the keyboard" wait_until 10 peer_lost_keyboard || return 1
    expect_kwin_frame '残り時間' countdown-framed-by-kwin || return 1
    expect "the countdown closes" wait_until 20 fails kwin_window_shown '残り時間' "$TOOL_PID" ||
        return 1
    expect "the overlay comes up" wait_until 20 overlay_shown || return 1
    kwin_input key escape || return 1
    expect "Escape ends the tool with status 0" tool_ends_with 0 || return 1
    expect "no picture of the portal's left" fails portal_files_in_home
}

# Without ~/Pictures the KDE back end fails, and answers code 1 as for a
# user's cancel. The report names that. ~/Pictures is there only for the
# pictures of the test, taken before the tool starts and while the report is
# up.
scenario_portal_refuses() {
    kde_desktop && take_reference || return 1
    rmdir "$S/home/Pictures" || return 1
    start_tool
    expect "KWin shows the report Vantrel" wait_until 40 kwin_window_shown Vantrel "$TOOL_PID" ||
        return 1
    expect "standard error says the desktop answered code 1" stderr_says \
        'the screenshot portal refused: the desktop cancelled or refused the screenshot (code 1)' ||
        return 1
    expect "and why the portal was asked" stderr_says \
        'this compositor offers no screencopy (zwlr_screencopy_manager_v1)' ||
        return 1
    expect "the report has the keyboard" wait_until 10 peer_lost_keyboard || return 1
    mkdir "$S/home/Pictures" && give_to_user "$S/home/Pictures"
    expect_kwin_frame Vantrel report-framed-by-kwin || return 1
    rmdir "$S/home/Pictures" || return 1
    kwin_input key return || return 1
    expect "Return closes the report; the tool ends with status 1" tool_ends_with 1 || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "no picture of the portal's left" fails portal_files_in_home
}

SCENARIOS=(
    "1-full-capture scenario_full_capture"
    "2-escape scenario_escape"
    "3-countdown-framed scenario_countdown"
    "4-portal-refuses-code-1 scenario_portal_refuses"
)

run_scenario() {
    run_reported "$1" "$1" "$1-" "$2" \
        err out peer.log kwin.log input.log session-bus.log reference.png shot.png
}

main() {
    mkdir -p "$ARTIFACTS"
    local missing entry
    missing="$(missing_parts)"
    if [[ -n "$missing" ]]; then
        for entry in "${SCENARIOS[@]}"; do
            read -r name function <<<"$entry"
            [[ -z "$FILTER" || "$name" == *"$FILTER"* ]] && echo "SKIP $name: missing ${missing//$'\n'/ }"
        done
        exit 0
    fi
    WORK="$(mktemp -d /tmp/vantrel-e2e-kde.XXXXXX)"
    chmod 755 "$WORK"
    trap cleanup EXIT
    CURSOR_THEMES="$WORK/icons"
    make_invisible_cursor_theme "$CURSOR_THEMES"
    KDE_SHARE="$WORK/share"
    build_test_programs e2e-wayland/WaylandPeer e2e-kde/KwinInput
    KDE_PROGRAMS="$TEST_PROGRAMS"
    PEER_BIN="$KDE_PROGRAMS/WaylandPeer"
    # KWin's own binary carries a file capability that containers may refuse
    # to execute; a plain copy runs.
    cp /usr/bin/kwin_wayland "$KDE_PROGRAMS/" && chmod a+rx "$KDE_PROGRAMS/kwin_wayland"
    write_input_entry
    run_scenarios
}

main "$@"
