# shellcheck shell=bash
# The native Linux program's world in an end-to-end scenario, whatever its
# display: private XDG folders, the test editor registered for image/bmp, the
# start of the tool, and the checks on its temporary pair. Sourced by
# linux-suite.sh, after scenarios.sh.

# Builds the tool (unless VANTREL_BIN names one), the test editor and the
# suite's PROGRAMs, each named by its path in the build folder
# (e2e-wayland/WaylandPeer), and copies them into $WORK/bin, where the user
# the tool runs as can run them: the checkout may lie in a folder that only
# its owner can enter. Sets TEST_PROGRAMS (that folder), BIN (the tool) and
# EDITOR_BIN; ends the run when the build fails.
# Usage: build_test_programs PROGRAM...
build_test_programs() {
    local programs=(e2e-x11/TestEditor "$@") targets=() program output
    for program in "${programs[@]}"; do targets+=("${program##*/}"); done
    [[ -z "${VANTREL_BIN:-}" ]] && targets+=(vantrel)
    if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug >/dev/null || exit 1
    fi
    if ! output="$(cmake --build "$BUILD_DIR" --target "${targets[@]}" -j"$(nproc)" 2>&1)"; then
        echo "$output"
        echo "FAIL build"
        exit 1
    fi
    TEST_PROGRAMS="$WORK/bin"
    mkdir -p "$TEST_PROGRAMS"
    cp "${VANTREL_BIN:-$BUILD_DIR/vantrel}" "$TEST_PROGRAMS/vantrel"
    for program in "${programs[@]}"; do cp "$BUILD_DIR/$program" "$TEST_PROGRAMS/"; done
    chmod -R a+rX "$TEST_PROGRAMS"
    BIN="$TEST_PROGRAMS/vantrel"
    EDITOR_BIN="$TEST_PROGRAMS/TestEditor"
}

# The scenario's folders under S; sets EDITOR_DIR, TEMP_DIR, SETTINGS,
# RUNTIME_DIR (the tool's XDG_RUNTIME_DIR; empty: none) and DATA_DIRS (its
# XDG_DATA_DIRS) and copies the test editor in, registered as the default for
# image/bmp.
make_tool_folders() {
    local editor_bin="$1"
    mkdir -p "$S"/{home,config,data/applications,system,runtime,editor}
    chmod 700 "$S/runtime"
    EDITOR_DIR="$S/editor"
    TEMP_DIR="$S/runtime/vantrel"
    SETTINGS="$S/config/vantrel/Vantrel.ini"
    RUNNER=()
    RUNTIME_DIR="$S/runtime"
    DATA_DIRS="$S/system"
    mkdir -p "$S/tmp"
    cp "$editor_bin" "$EDITOR_DIR/TestEditor"
    register_editor "$EDITOR_DIR/TestEditor"
}

# The editor's desktop entry and the user's choice of it for image/bmp.
register_editor() {
    cat >"$S/data/applications/vantrel-test-editor.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vantrel test editor
Exec="$1" %f
MimeType=image/bmp;
NoDisplay=true
ENTRY
    printf '[Default Applications]\nimage/bmp=vantrel-test-editor.desktop\n' >"$S/config/mimeapps.list"
}

unregister_editor() {
    rm -f "$S/data/applications/vantrel-test-editor.desktop" "$S/config/mimeapps.list"
}

# The program sees only the scenario's folders: no system default for
# image/bmp, no session bus, and no Wayland display or desktop name of the
# session the tests run in. RUNNER, when set, is the command that starts it (another user,
# another environment: the display it is to use).
start_tool() {
    start_in_session "$S/out" "$S/err" "$BIN"
    TOOL_PID=$STARTED_PID
}

# Starts a program of the user's session as the tool is started, RUNNER
# included, its output in the files OUT and ERR; sets STARTED_PID.
# Usage: start_in_session OUT ERR COMMAND...
start_in_session() {
    local out="$1" err="$2"
    shift 2
    env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP HOME="$S/home" XDG_CONFIG_HOME="$S/config" \
        XDG_DATA_HOME="$S/data" XDG_DATA_DIRS="$DATA_DIRS" XDG_CONFIG_DIRS="$S/system" \
        XDG_RUNTIME_DIR="$RUNTIME_DIR" TMPDIR="$S/tmp" "${RUNNER[@]}" "$@" >"$out" 2>"$err" &
    STARTED_PID=$!
}

temp_files() { find "$TEMP_DIR" -maxdepth 1 -name 'Qel*' -printf '%f\n' 2>/dev/null | sort; }
no_temp_files() { [[ -z "$(temp_files)" ]]; }

# The empty unique file and the bitmap named after it, nothing else.
expect_temp_pair() {
    local files unique
    files="$(temp_files)"
    unique="$(grep -E '^Qel[0-9A-F]+\.tmp$' <<<"$files")" || return 1
    [[ "$files" == "$unique"$'\n'"$unique.bmp" ]] || return 1
    [[ ! -s "$TEMP_DIR/$unique" && -s "$TEMP_DIR/$unique.bmp" ]] || return 1
    BITMAP="$TEMP_DIR/$unique.bmp"
}

# The editor was started with exactly one argument: the bitmap.
editor_got_only_bitmap() {
    local log="$EDITOR_DIR/editor-log.txt"
    [[ "$(log_value "$log" argc)" == 2 && "$(log_value "$log" arg1)" == "$BITMAP" ]]
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
stderr_says() { grep -q -- "$1" "$S/err"; }
