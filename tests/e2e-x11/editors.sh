# shellcheck shell=bash
# Debian's eog, GIMP and mtpaint as the default for image/bmp, as a user of
# an X11 desktop meets them: a session bus (the scenario's own, at
# $XDG_RUNTIME_DIR/bus, where the tool and the editors find it), the
# editor either started by the tool or already running. They run under
# openbox only: a window is activated to take keys. Sourced by
# tests/e2e-x11/run.sh after tests/lib/real-editors.sh.

# The editor's top-level window whose title names the bitmap.
editor_window() { xdotool search --onlyvisible --name 'Qel' 2>/dev/null | head -n1; }

editor_window_shot() {
    local id
    id="$(editor_window)" && [[ -n "$id" ]] && import -window "$id" "$1" 2>/dev/null
}

# GTK drops key events sent to a window by name (they come marked as sent by
# another client): the window is activated and the keys typed. (Until the
# first activation under a new openbox, xdotool complains that the root has
# no active window yet.)
keys_to_editor_window() {
    local id
    id="$(editor_window)" && [[ -n "$id" ]] || return 1
    xdotool windowactivate --sync "$id" 2>/dev/null && xdotool key "$@"
}

close_editor_window() { keys_to_editor_window ctrl+q; }

# The scenario's session for NAME: its bus, NAME the default for image/bmp,
# and the capture (10,20)-(109,69) of the pattern that the editor must show.
editor_session() {
    expect "the session bus starts" start_session_bus || return 1
    choose_installed_editor "$1" "$WORK"
    RUNNER=(env "${EDITOR_ENV[@]}")
    CAPTURE="$S/capture.png"
    convert "$WORK/pattern.png" -crop 100x50+10+20 +repage "$CAPTURE"
}

editor_has_window() { [[ -n "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null)" ]]; }

region_shows_pattern() {
    import -window root -crop 100x50+10+20 +repage "$S/region.png" 2>/dev/null &&
        same_as_crop "$S/region.png" "$WORK/pattern.png" 100x50+10+20
}

# The running editor NAME's windows moved off the region to be captured
# (openbox may have put them anywhere).
move_running_editor_aside() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$RUNNING_EDITOR"); do
        xdotool windowmove "$id" 300 200
    done
    expect "the region to capture shows the pattern, no part of $1" \
        wait_until 10 region_shows_pattern
}

# The tool up and the region picked, for the scenarios in real-editors.sh.
capture_for_editor() {
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
}

file_changed() { [[ "$(stat -c '%i %s %y' "$1" 2>/dev/null)" != "$2" ]]; }

# A bitmap ("BM") that ImageMagick reads as the picture.
bmp_of() {
    [[ "$(head -c 2 "$1")" == BM ]] &&
        [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]
}

# mtpaint, started by the tool, inverts the capture's colours and saves over
# the bitmap: the tool waits on until mtpaint ends, and what mtpaint saved
# was a bitmap of the inverted capture.
scenario_mtpaint_saves_over() {
    local before
    editor_session mtpaint || return 1
    convert "$CAPTURE" -negate "$S/inverted.png"
    start_tool
    wait_for_overlay || return 1
    capture_region 100 50
    expect_started_editor mtpaint 30 || return 1
    before="$(stat -c '%i %s %y' "$BITMAP")"
    keys_to_editor_window ctrl+shift+i
    expect "mtpaint shows the capture inverted" wait_until 10 editor_shows "$S/inverted.png" ||
        return 1
    keys_to_editor_window ctrl+s
    expect "mtpaint saves over the bitmap" wait_until 10 file_changed "$BITMAP" "$before" || return 1
    # Read only once the tool has ended: the test's opening of the bitmap
    # would count as a program's. A second name keeps what is saved there.
    ln "$BITMAP" "$S/saved.bmp"
    expect "the tool still waits with both files" still_waiting_with_files || return 1
    expect_end_with_editor mtpaint "$STARTED_EDITOR" || return 1
    expect "mtpaint saved a bitmap of the inverted capture" bmp_of "$S/saved.bmp" "$S/inverted.png"
}
