#!/usr/bin/env bash
# Benchmark: prints figures, asserts none. Three tables:
#
# 1. The native vantrel against `scrot -s` and `maim -s` on Xvfb, the root
#    painted with a known pattern. The tools take turns in every round (the
#    order rotates); one unmeasured warm-up round, then the rounds. Per tool:
#      ready        process start -> the tool holds the pointer grab
#      input->file  last injected input -> the image complete on disk
#      input->editor  (vantrel) last input -> the picture editor started
#      peak RSS     ru_maxrss of the tool's process, from wait4
#      RSS in wait  (vantrel) the tool's resident set while the editor runs
#      server growth  (vantrel) the X server's resident set then, less before
#                   the tool started
#      server CPU/step  (the drag) the X server's CPU time while the pointer
#                   moves, per motion step
#    At 1920x1080 (BENCH_ROUNDS rounds, default 10) a 400x300 rectangle with
#    two moves; at 3840x2160 (BENCH_DRAG_ROUNDS, default 3) a drag over nearly
#    the whole screen in 300 steps 3 ms apart.
#    Input goes in through XTEST: the same rectangle for every tool, a drag for
#    the peers, two clicks for vantrel. Every run's picture is checked against
#    the pattern (its size, and `compare -metric AE` 0).
# 2. vantrel.exe under Wine at 1920x1080, beside a floor program that does the
#    same job with the least code (bench/win32/Floor.cpp), taking turns:
#    start -> overlay mapped, second click -> bitmap and -> test editor
#    started, peak RSS of the Wine process, and the peak working set that Wine
#    reports to the test editor (for vantrel.exe only).
# 3. The native vantrel on a headless sway at 1920x1080, started and driven as
#    the Wayland end-to-end suite does it (tests/e2e-wayland/lib.sh), with a
#    400x300 rectangle, BENCH_WAYLAND_ROUNDS rounds (default 3):
#      peak RSS     the tool's peak resident set (VmHWM) while the editor runs,
#                   when the capture and the selection are behind it
#      RSS in wait  the tool's resident set while the editor runs
#
# The first two tables come from bench/vantrel-bench-driver (bench/Driver.cpp),
# which waits on X events, inotify and the tool's pidfd rather than polling.
# BENCH_ROUNDS sets the rounds; BENCH_NATIVE=0, BENCH_WINE=0 or BENCH_WAYLAND=0
# leaves a table out; VANTREL_BIN names another native program to measure
# (default: the one built here).
set -uo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"
source "$REPO_ROOT/scripts/lib/packages.sh"

ROUNDS="${BENCH_ROUNDS:-10}"
BENCH_BUILD="$REPO_ROOT/build-bench"
DRIVER="$BENCH_BUILD/bench/vantrel-bench-driver"
BENCH_EDITOR="$BENCH_BUILD/bench/vantrel-bench-editor"
VANTREL="${VANTREL_BIN:-$BENCH_BUILD/vantrel}"
DRAG_ROUNDS="${BENCH_DRAG_ROUNDS:-3}"
# The rectangle: left, top, right, bottom (the right and bottom edges excluded).
set_rectangle() {
    X0="$1" Y0="$2" X1="$3" Y1="$4"
    CROP_W=$((X1 - X0)) CROP_H=$((Y1 - Y0))
}
set_rectangle 100 200 500 500
STEPS=() # the driver's options for a drag in steps, when one is measured

fail() {
    echo "bench: $*" >&2
    exit 1
}

build() {
    require_packages cmake g++ make pkg-config libxcb1-dev libxcb-xtest0-dev \
        libxcb-render0-dev libxcb-damage0-dev libxcb-randr0-dev libfontconfig-dev libfreetype-dev \
        libglib2.0-dev libpng-dev libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev \
        xvfb imagemagick x11-utils scrot maim python3
    cmake -S "$REPO_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DVANTREL_BENCH=ON >/dev/null || fail "configure failed"
    cmake --build "$BENCH_BUILD" -j"$(nproc)" >/dev/null || fail "build failed"
}

# The picture equals the pattern's crop: same size, no pixel differs.
check_picture() {
    local picture="$1" what="$2" size differing
    [[ -s "$picture" ]] || fail "$what: no picture"
    size="$(identify -format '%wx%h' "$picture" 2>/dev/null)"
    [[ "$size" == "${CROP_W}x${CROP_H}" ]] || fail "$what: picture is $size, not ${CROP_W}x${CROP_H}"
    differing="$(compare -metric AE "$WORK/crop.png" "$picture" null: 2>&1)"
    [[ "$differing" == 0 ]] || fail "$what: $differing pixels differ from the pattern"
}

# Xvfb at the given size with the pattern on its root, and the pattern's crop
# that every picture must equal.
start_pattern_screen() {
    SCREEN_W="$1" SCREEN_H="$2"
    start_xvfb "$SCREEN_W" "$SCREEN_H" || fail "no Xvfb"
    paint_pattern "$WORK/pattern.png" "$SCREEN_W" "$SCREEN_H"
    convert "$WORK/pattern.png" -crop "${CROP_W}x${CROP_H}+$X0+$Y0" +repage "$WORK/crop.png"
}

# The driver's figures "ready file editor maxrss" from its result line, and
# for the native tools "wait_rss server_growth cpu_per_step" after them.
figures() {
    sed -E 's/^ready=(\S+) file=(\S+) editor=(\S+) maxrss=(\S+) .*/\1 \2 \3 \4/' <<<"$1"
}
native_figures() {
    sed -E 's/^ready=(\S+) file=(\S+) editor=(\S+) maxrss=(\S+) wait_rss=(\S+) server_growth=(\S+) cpu_per_step=(\S+) .*/\1 \2 \3 \4 \5 \6 \7/' <<<"$1"
}

# -- Native table -------------------------------------------------------------

# The benchmark's own XDG folders: the settings, the private folder for the
# temporary files, and our editor as the default application for image/bmp.
prepare_native_user() {
    export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
    export VANTREL_BENCH_MARK="$WORK/editor/started" VANTREL_BENCH_COPY="$WORK/editor/copy.bmp"
    # The editor stays open until the driver has seen what the tool and the
    # server hold during the wait.
    export VANTREL_BENCH_QUIT="$WORK/editor/quit"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$WORK/editor" "$WORK/out"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR/vantrel"
    cat >"$XDG_DATA_HOME/applications/vantrel-bench-editor.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Benchmark editor
Exec=$BENCH_EDITOR %f
MimeType=image/bmp;
EOF
    printf '[Default Applications]\nimage/bmp=vantrel-bench-editor.desktop\n' \
        >"$XDG_CONFIG_HOME/mimeapps.list"
}

# Runs one tool once; prints "ready file editor maxrss wait_rss server_growth
# cpu_per_step".
run_native() {
    local tool="$1" round="$2" what="$1 round $2 at ${SCREEN_W}x${SCREEN_H}" line picture
    local common=(--ready grab --server-pid "$XVFB_PID" "${STEPS[@]}")
    rm -f "$WORK/out/"* "$WORK/editor/"*
    case "$tool" in
    vantrel)
        picture="$VANTREL_BENCH_COPY"
        line="$("$DRIVER" "${common[@]}" --input clicks $X0 $Y0 $X1 $Y1 \
            --file "$XDG_RUNTIME_DIR/vantrel" .bmp --editor "$VANTREL_BENCH_MARK" \
            --quit "$VANTREL_BENCH_QUIT" -- "$VANTREL")"
        ;;
    scrot) # leaves out the corner where the drag ends
        picture="$WORK/out/scrot.png"
        line="$("$DRIVER" "${common[@]}" --input drag $X0 $Y0 $X1 $Y1 --file "$WORK/out" .png \
            -- scrot -s "$picture")"
        ;;
    maim) # takes in both corners; -u: no cursor in the picture
        picture="$WORK/out/maim.png"
        line="$("$DRIVER" "${common[@]}" --input drag $X0 $Y0 $((X1 - 1)) $((Y1 - 1)) \
            --file "$WORK/out" .png -- maim -s -u "$picture" 2>/dev/null)"
        ;;
    esac || fail "$what: ${line:-the driver failed}"
    [[ "$line" == *" status=0" ]] || fail "$what: $line"
    check_picture "$picture" "$what"
    if [[ "$tool" == vantrel ]]; then
        grep -qx 'argc=2' "$VANTREL_BENCH_MARK" || fail "$what: the editor did not get one argument"
        [[ -z "$(ls -A "$XDG_RUNTIME_DIR/vantrel")" ]] || fail "$what: temporary files left"
    fi
    native_figures "$line"
}

# native_table SIZE [drag]: the tools side by side on a screen of that size,
# either the small rectangle with few moves, or a drag over nearly the whole
# screen in 300 steps 3 ms apart, where the X server's CPU time per step is
# what drawing the selection costs.
native_table() {
    local size="$1" kind="${2:-}" tools=(vantrel scrot maim) round i tool rounds="$ROUNDS" title
    [[ -x "$VANTREL" ]] || {
        echo "(no native vantrel in $BENCH_BUILD: the peers alone)"
        tools=(scrot maim)
    }
    if [[ "$kind" == drag ]]; then
        set_rectangle 20 20 $((${size%x*} - 20)) $((${size#*x} - 20))
        STEPS=(--steps 300 --step-ms 3)
        rounds="$DRAG_ROUNDS"
    else
        set_rectangle 100 200 500 500
        STEPS=()
    fi
    start_pattern_screen "${size%x*}" "${size#*x}"
    : >"$WORK/native.txt"
    for ((round = 0; round <= rounds; round++)); do
        for ((i = 0; i < ${#tools[@]}; i++)); do
            tool="${tools[(i + round) % ${#tools[@]}]}"
            line="$(run_native "$tool" "$round")" || exit 1
            ((round > 0)) && echo "$tool $line" >>"$WORK/native.txt"
        done
    done
    stop_xvfb
    title="Native, Xvfb ${size}, ${rounds} rounds after a warm-up, ${CROP_W}x${CROP_H} at $X0,$Y0"
    [[ "$kind" == drag ]] && title+=", a drag of 300 steps 3 ms apart"
    python3 "$REPO_ROOT/bench/table.py" "native${kind:+-$kind}" "$title" <"$WORK/native.txt"
}

# -- Wine table ---------------------------------------------------------------

# Runs one Windows program once; prints "ready file editor maxrss working-set".
run_wine() {
    local program="$1" what="$(basename "$1") run $2" line working_set
    rm -f "$EDITOR_DIR/editor-log.txt" "$EDITOR_DIR/quit" "$EDITOR_DIR/copy.bmp"
    line="$(wine_in "$PREFIX" "$DRIVER" --ready window --input clicks $X0 $Y0 $X1 $Y1 \
        --file "$(dirname "$program")" .bmp --editor "$EDITOR_DIR/editor-log.txt" \
        --quit "$EDITOR_DIR/quit" -- wine "$program" 2>/dev/null)" || fail "$what: ${line:-the driver failed}"
    [[ "$line" == *" status=0" ]] || fail "$what: $line"
    check_picture "$EDITOR_DIR/copy.bmp" "$what"
    # Wine's own view of the peak working set, which the test editor asks for.
    working_set="$(sed -n 's/^capturer-peak-working-set=//p' "$EDITOR_DIR/editor-log.txt" | tr -d '\r')"
    [[ -n "$working_set" ]] && working_set=$((working_set / 1024)) || working_set=-
    echo "$(figures "$line") $working_set"
}

# vantrel.exe against the floor: a minimal Win32 program doing the same job.
wine_table() {
    local build="$REPO_ROOT/build-bench-win" round program name
    require_packages g++-mingw-w64-x86-64 wine64 wine fonts-ipafont-gothic
    cmake -S "$REPO_ROOT" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON >/dev/null || fail "Windows configure failed"
    cmake --build "$build" -j"$(nproc)" >/dev/null || fail "Windows build failed"
    start_pattern_screen 1920 1080
    PREFIX="$WORK/prefix" EDITOR_DIR="$WORK/wine-editor"
    mkdir -p "$WORK/app" "$WORK/floor" "$EDITOR_DIR"
    make_prefix "$PREFIX"
    cp "$build/vantrel.exe" "$WORK/app/"
    cp "$build/bench/vantrel-floor.exe" "$WORK/floor/"
    cp "$build/e2e-programs/TestEditor.exe" "$EDITOR_DIR/"
    associate_bmp "$PREFIX" "$EDITOR_DIR/TestEditor.exe"
    wine_in "$PREFIX" wineserver -k 2>/dev/null
    wine_in "$PREFIX" wineserver -w

    local cold
    cold="$(run_wine "$WORK/app/vantrel.exe" cold)" || exit 1
    read -r c_ready c_file c_editor _ <<<"$cold"
    wine_in "$PREFIX" wineserver -w
    wine_in "$PREFIX" wineserver -p600 # kept running for the warm runs
    local programs=("$WORK/app/vantrel.exe" "$WORK/floor/vantrel-floor.exe") names=(vantrel.exe floor)
    : >"$WORK/wine.txt"
    for ((round = 0; round <= ROUNDS; round++)); do # round 0 brings Wine's services up again
        for i in 0 1; do
            program="${programs[(i + round) % 2]}" name="${names[(i + round) % 2]}"
            line="$(run_wine "$program" "$round")" || exit 1
            ((round > 0)) && echo "$name $line" >>"$WORK/wine.txt"
        done
    done
    remove_server_directory "$PREFIX"
    stop_xvfb
    python3 "$REPO_ROOT/bench/table.py" wine \
        "Wine: $(wine --version 2>/dev/null), Xvfb ${SCREEN_W}x${SCREEN_H}, ${ROUNDS} warm rounds after a warm-up
(vantrel.exe's cold first run: start→overlay $c_ready ms, click→bitmap $c_file ms, click→editor $c_editor ms)" \
        <"$WORK/wine.txt"
}

# -- Wayland table ------------------------------------------------------------
# Runs in a subshell of its own: it sources the Wayland suite's library, which
# starts sway (as "nobody" when we are root) and drives it.

# The tool's resident set and its peak so far (KiB): "VmHWM VmRSS".
resident_figures() {
    awk '/^VmHWM:/ { peak = $2 } /^VmRSS:/ { now = $2 } END { if (now) print peak, now }' \
        "/proc/$1/status" 2>/dev/null
}

# The overlay is up once its hint text shows: the screen no longer equals the
# picture taken before the tool started.
hint_shown() { grim_all "$S/now.png" && ! same_picture "$S/now.png" "$S/reference.png"; }

# One run of the tool on a fresh sway; adds "vantrel maxrss wait_rss" (KiB)
# to the table's figures.
run_wayland() {
    local round="$1" what="Wayland round $1" figures
    S="$WORK/wayland-$round"
    make_tool_folders "$BIN_DIR/vantrel-bench-editor"
    export VANTREL_BENCH_MARK="$EDITOR_DIR/started" VANTREL_BENCH_COPY="$EDITOR_DIR/copy.bmp"
    export VANTREL_BENCH_QUIT="$EDITOR_DIR/quit"
    start_sway "${SCREEN_W}x${SCREEN_H}" 1 || fail "$what: sway did not start"
    paint_background HEADLESS-1 "${SCREEN_W}x${SCREEN_H}" a || fail "$what: no background"
    wait_until 20 output_shows HEADLESS-1 "$BACKGROUND" || fail "$what: background not shown"
    grim_all "$S/reference.png" || fail "$what: no picture of the screen"
    convert "$S/reference.png" -crop "${CROP_W}x${CROP_H}+$X0+$Y0" +repage "$WORK/crop.png"
    RUNNER=(env -u DISPLAY WAYLAND_DISPLAY=wayland-1 "${AS_USER[@]}")
    start_tool
    wait_until 20 hint_shown || fail "$what: the overlay did not come up"
    click_at "$X0" "$Y0" button1 && cursor_to $(((X0 + X1) / 2)) $(((Y0 + Y1) / 2)) &&
        click_at "$X1" "$Y1" button1 || fail "$what: swaymsg failed"
    wait_until 20 test -e "$VANTREL_BENCH_MARK" || fail "$what: the editor did not start"
    sleep 0.2 # what the tool holds a moment after the start is what it holds for hours
    figures="$(resident_figures "$TOOL_PID")"
    touch "$VANTREL_BENCH_QUIT"
    wait_tool_end 20 || fail "$what: the tool did not end"
    [[ "$TOOL_STATUS" == 0 ]] || fail "$what: status $TOOL_STATUS: $(cat "$S/err")"
    [[ -n "$figures" ]] || fail "$what: no figures"
    check_picture "$VANTREL_BENCH_COPY" "$what"
    stop_sway
    echo "vantrel $figures" >>"$WORK/wayland.txt"
}

wayland_table() {
    local rounds="${BENCH_WAYLAND_ROUNDS:-3}" round
    require_packages sway wayvnc wtype grim swaybg jq imagemagick
    source "$REPO_ROOT/tests/lib/scenarios.sh"
    source "$REPO_ROOT/tests/lib/linux-tool.sh"
    source "$REPO_ROOT/tests/e2e-wayland/lib.sh"
    [[ -x "$VANTREL" ]] || fail "no native vantrel at $VANTREL"
    # Copied where the compositor's user can run them.
    chmod 755 "$WORK"
    BIN_DIR="$WORK/bin"
    mkdir -p "$BIN_DIR"
    cp "$VANTREL" "$BENCH_EDITOR" "$BIN_DIR/"
    chmod -R a+rX "$BIN_DIR"
    BIN="$BIN_DIR/$(basename "$VANTREL")"
    CURSOR_THEMES="$WORK/icons"
    make_invisible_cursor_theme "$CURSOR_THEMES"
    SCREEN_W=1920 SCREEN_H=1080
    set_rectangle 100 200 500 500
    # A run that fails leaves nothing running: the tool, its editor, sway.
    trap '[[ -n "${TOOL_PID:-}" ]] && stop_pid "$TOOL_PID"; touch "${VANTREL_BENCH_QUIT:-/dev/null}"; stop_sway' EXIT
    : >"$WORK/wayland.txt"
    for ((round = 1; round <= rounds; round++)); do run_wayland "$round"; done
    python3 "$REPO_ROOT/bench/table.py" wayland \
        "Native on Wayland: headless sway $(sway --version 2>/dev/null | awk '{print $3}'), ${SCREEN_W}x${SCREEN_H}, ${rounds} rounds, ${CROP_W}x${CROP_H} at $X0,$Y0" \
        <"$WORK/wayland.txt"
}

main() {
    build
    WORK="$(mktemp -d /tmp/vantrel-bench.XXXXXX)"
    trap '[[ -n "${PREFIX:-}" ]] && remove_server_directory "$PREFIX"; stop_xvfb; rm -rf "$WORK"' EXIT
    if [[ "${BENCH_NATIVE:-1}" != 0 ]]; then
        # The XDG settings stay inside this table's subshell.
        (
            trap stop_xvfb EXIT
            prepare_native_user && native_table 1920x1080 && native_table 3840x2160 drag
        ) || exit 1
    fi
    if [[ "${BENCH_WINE:-1}" != 0 ]]; then
        wine_table || exit 1
    fi
    if [[ "${BENCH_WAYLAND:-1}" != 0 ]]; then
        (wayland_table) || exit 1
    fi
}

main "$@"
