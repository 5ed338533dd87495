# shellcheck shell=bash
# Debian's own picture editors as the user's default for image/bmp: eog and
# GIMP, which hand a file to an instance already running on the session bus,
# and mtpaint, which saves over the file. What both Linux suites check of
# them, whatever the display. Sourced by tests/e2e-x11/run.sh and
# tests/e2e-wayland/run.sh, after scenarios.sh and linux-tool.sh.
#
# The suite defines:
#   editor_window_shot FILE  the pixels of the editor's window whose title
#                            names the bitmap, as the screen shows them
#                            (fails while there is no such window)
#   close_editor_window      asks that window to close, as a user would
#   editor_has_window PID    the process shows a window
#   move_running_editor_aside NAME
#                            moves the window of NAME, running as
#                            RUNNING_EDITOR, off the region to be captured
# and sets CAPTURE to the picture the tool's capture must be, BUS_ADDRESS to
# the scenario's session bus.

# The editors by the names the scenarios use: the package's desktop entry,
# the program its Exec line runs, and the name the program owns on the
# session bus while it is the one instance that others hand files to.
declare -gA EDITOR_ENTRY=([eog]=org.gnome.eog.desktop [gimp]=gimp.desktop
    [mtpaint]=mtpaint.desktop)
declare -gA EDITOR_PROGRAM=([eog]=/usr/bin/eog [gimp]=/usr/bin/gimp-2.10
    [mtpaint]=/usr/bin/mtpaint)
declare -gA EDITOR_BUS_NAME=([eog]=org.gnome.eog [gimp]=org.gimp.GIMP.UI)

FIND_PICTURE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/find_picture.py"

# Processes of an editor that the scenario has to end if it fails.
EDITOR_PIDS=()

# The package's desktop entry becomes the default for image/bmp, found
# through the system's data folders (which also hold the editors' GSettings
# schemas and the MIME database they need). GIMP builds a profile of many
# files on its first start, which takes long: all scenarios of a run share
# one (GIMP2_DIRECTORY), made in PROFILES, so that only the first pays.
# Usage: choose_installed_editor NAME PROFILES
choose_installed_editor() {
    unregister_editor
    printf '[Default Applications]\nimage/bmp=%s\n' "${EDITOR_ENTRY[$1]}" >"$S/config/mimeapps.list"
    DATA_DIRS="$S/system:/usr/share"
    mkdir -p "$2/gimp"
    EDITOR_ENV=(GIMP2_DIRECTORY="$2/gimp")
    REAL_EDITOR="$1"
}

# The command a user would have started the editor with: GIMP without its
# splash window.
editor_command() {
    case "$1" in
        gimp) echo "${EDITOR_PROGRAM[gimp]} --no-splash" ;;
        *) echo "${EDITOR_PROGRAM[$1]}" ;;
    esac
}

# The editor runs as the one instance on the session bus: a file given to
# another start of it goes to this one.
editor_on_bus() {
    [[ "$(gdbus call --address "$BUS_ADDRESS" --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
        "${EDITOR_BUS_NAME[$1]}" 2>/dev/null)" == "(true,)" ]]
}

# The picture's inner part (all but a frame 2 pixels wide, which an editor
# may draw over) appears pixel for pixel in the screenshot: shown at 100 %.
shows_picture() { python3 "$FIND_PICTURE" "$1" "$2" 2 >/dev/null; }

editor_shows() { editor_window_shot "$S/editor-window.png" && shows_picture "$S/editor-window.png" "$1"; }
editor_shows_capture() { editor_shows "$CAPTURE"; }

tool_children() { ps -o pid= --ppid "$TOOL_PID" | tr -d ' '; }
tool_has_no_child() { [[ -n "$TOOL_PID" && -z "$(tool_children)" ]]; }

# The process PID runs the program PROGRAM (its executable is that file).
runs_program() { [[ "$1" =~ ^[0-9]+$ && "$(readlink "/proc/$1/exe")" == "$2" ]]; }

still_waiting_with_files() { tool_running && expect_temp_pair; }

# A pause longer than the tool takes to delete the files once it sees that
# nobody needs them any more: what is still there after it stays.
GRACE_SECONDS=3

# NAME as the user had it open before: started in the same session, the one
# instance on the bus, its window off the region to be captured. Sets
# RUNNING_EDITOR.
start_running_editor() {
    local name="$1"
    # shellcheck disable=SC2046 # the command's words
    start_in_session "$S/editor.out" "$S/editor.err" $(editor_command "$name")
    RUNNING_EDITOR=$STARTED_PID
    EDITOR_PIDS+=("$RUNNING_EDITOR")
    expect "$name starts as the one instance on the session bus" \
        wait_until 120 editor_on_bus "$name" || return 1
    expect "its window appears" wait_until 30 editor_has_window "$RUNNING_EDITOR" || return 1
    move_running_editor_aside "$name"
}

# After the selection, with NAME already running: the process the tool
# started hands the file to it and ends; the running one shows the capture
# and the tool keeps both files and waits, also after a pause.
expect_handed_to_running_editor() {
    local name="$1"
    expect "the running $name shows the capture at 100 %" wait_until 60 editor_shows_capture ||
        return 1
    expect "the process the tool started handed the file over and ended" \
        wait_until 20 tool_has_no_child || return 1
    expect "the tool waits on with both files while $name shows the capture" \
        still_waiting_with_files || return 1
    sleep "$GRACE_SECONDS"
    expect "$GRACE_SECONDS s later the tool still waits and both files are there" \
        still_waiting_with_files || return 1
    expect "and $name still shows the capture" editor_shows_capture
}

# After the selection, with no NAME running: the tool's child runs NAME's
# program and shows the capture while the tool waits with both files. Sets
# STARTED_EDITOR. SECONDS_TO_SHOW allows for a first start.
expect_started_editor() {
    local name="$1" seconds_to_show="$2"
    expect "$name shows the capture at 100 %" wait_until "$seconds_to_show" editor_shows_capture ||
        return 1
    STARTED_EDITOR="$(tool_children)"
    [[ "$STARTED_EDITOR" =~ ^[0-9]+$ ]] && EDITOR_PIDS+=("$STARTED_EDITOR")
    expect "the tool's one child runs ${EDITOR_PROGRAM[$name]}" \
        runs_program "$STARTED_EDITOR" "${EDITOR_PROGRAM[$name]}" || return 1
    expect "the tool waits for it with both files" still_waiting_with_files
}

# The user closes the editor's window; once the editor (PID) has ended, the
# tool ends with status 0 and leaves nothing.
expect_end_with_editor() {
    local name="$1" pid="$2"
    expect "a request to close $name's window" close_editor_window || return 1
    expect "$name ends" wait_until 30 process_gone "$pid" || return 1
    expect "the tool ends with status 0 after $name" tool_ends_with 0 || return 1
    expect "both temporary files deleted" no_temp_files
}

# Ends what is left of the editors a scenario ran, by process id: those it
# started itself and the tool's children, as long as they still run the
# editor's program (an ended one's number may have gone to another process);
# then waits until they are gone, as they need not be children of this shell.
stop_editors() {
    [[ -n "${REAL_EDITOR:-}" ]] || return 0
    local program="${EDITOR_PROGRAM[$REAL_EDITOR]}" pid children=()
    [[ -n "${TOOL_PID:-}" ]] && read -r -d '' -a children < <(tool_children)
    for pid in "${EDITOR_PIDS[@]}" "${children[@]}"; do
        runs_program "$pid" "$program" || continue
        kill "$pid" 2>/dev/null
        wait_until 20 process_gone "$pid" || kill -KILL "$pid" 2>/dev/null
    done
    EDITOR_PIDS=()
    REAL_EDITOR=
}

# -- The scenarios, the same on every display ------------------------------------------
# Each suite defines editor_session NAME and capture_for_editor (the tool
# started and the region picked).

# NAME runs already: the tool's start of it hands the file over and ends.
hand_to_running_editor() {
    local name="$1"
    editor_session "$name" || return 1
    start_running_editor "$name" || return 1
    capture_for_editor || return 1
    expect_handed_to_running_editor "$name" || return 1
    expect_end_with_editor "$name" "$RUNNING_EDITOR"
}

# No NAME runs: the tool starts it and waits for it. SECONDS_TO_SHOW allows
# for GIMP's first start in a run, which builds its profile.
start_editor_by_tool() {
    local name="$1" seconds_to_show="$2"
    editor_session "$name" || return 1
    capture_for_editor || return 1
    expect_started_editor "$name" "$seconds_to_show" || return 1
    expect_end_with_editor "$name" "$STARTED_EDITOR"
}

scenario_eog_started() { start_editor_by_tool eog 30; }
scenario_eog_already_running() { hand_to_running_editor eog; }
scenario_gimp_started() { start_editor_by_tool gimp 120; }
scenario_gimp_already_running() { hand_to_running_editor gimp; }
