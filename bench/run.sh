#!/usr/bin/env bash
# Benchmark: prints figures, asserts none. Three kinds of table:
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
# 3. The native vantrel on a headless sway beside slurp and grim -g "$(slurp)",
#    all three driven by the same driver through a pointer and a keyboard of
#    its own (no wayvnc: it copies the whole screen at every change, which
#    would be most of sway's work), tools taking turns as in 1:
#      ready        process start -> a fullscreen window of another program
#                   beneath (tests/e2e-wayland's WaylandPeer) has lost the
#                   keyboard: the overlay is up, and vantrel's first frame
#                   carries its hint text
#      input->file  last input -> the bitmap, or grim's PNG, complete on disk
#      peak RSS     ru_maxrss from wait4; for the pipeline, the larger of
#                   grim's and slurp's
#      RSS in wait, sway growth, sway CPU/step  as in 1
#    At 1920x1080 (BENCH_WAYLAND_ROUNDS, default BENCH_ROUNDS) the 400x300
#    rectangle, at 3840x2160 (BENCH_DRAG_ROUNDS) the drag of 1. Every
#    picture is checked against grim's of the screen, slurp's answer against
#    the rectangle. Then vantrel alone on one 7680x4320 output and on a
#    2560x1600 output at scale 2 beside a 3840x2160 one: start -> overlay
#    and the peak resident set in frames of the layout (its outputs' true
#    pixels, 4 bytes each).
#
# The figures come from bench/vantrel-bench-driver (bench/Driver.cpp), which
# waits on X events or the peer's log, inotify and the tool's pidfd rather
# than polling.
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

# The picture equals the pattern's crop: same size, no pixel differs. The
# crop is CROP_SIZE pixels where the screen's pixels are not the pointer's
# (an output at scale 2).
check_picture() {
    local picture="$1" what="$2" size differing expected="${CROP_SIZE:-${CROP_W}x${CROP_H}}"
    [[ -s "$picture" ]] || fail "$what: no picture"
    size="$(identify -format '%wx%h' "$picture" 2>/dev/null)"
    [[ "$size" == "$expected" ]] || fail "$what: picture is $size, not $expected"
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

# rotate_rounds RUN ROUNDS OUT TOOL...: an unmeasured warm-up round, then
# ROUNDS rounds in which each tool runs once (`RUN TOOL ROUND`), the order
# rotating from round to round; OUT gets a line "TOOL FIGURES" a measured run.
rotate_rounds() {
    local run="$1" rounds="$2" out="$3" round i tool line
    shift 3
    local tools=("$@")
    : >"$out"
    for ((round = 0; round <= rounds; round++)); do
        for ((i = 0; i < ${#tools[@]}; i++)); do
            tool="${tools[(i + round) % ${#tools[@]}]}"
            line="$("$run" "$tool" "$round")" || exit 1
            ((round > 0)) && echo "$tool $line" >>"$out"
        done
    done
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
    local size="$1" kind="${2:-}" tools=(vantrel scrot maim) rounds="$ROUNDS" title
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
    rotate_rounds run_native "$rounds" "$WORK/native.txt" "${tools[@]}"
    stop_xvfb
    title="Native, Xvfb ${size}, ${rounds} rounds after a warm-up, ${CROP_W}x${CROP_H} at $X0,$Y0"
    [[ "$kind" == drag ]] && title+=", a drag of 300 steps 3 ms apart"
    python3 "$REPO_ROOT/bench/table.py" "native${kind:+-$kind}" "$title" <"$WORK/native.txt"
}

# -- Wine table ---------------------------------------------------------------

# Runs one Windows program, vantrel.exe or the floor, once; prints "ready file
# editor maxrss working-set".
run_wine() {
    local program="$WORK/app/vantrel.exe" what="$1 run $2" line working_set
    [[ "$1" == floor ]] && program="$WORK/floor/vantrel-floor.exe"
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
    local build="$REPO_ROOT/build-bench-win"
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
    cold="$(run_wine vantrel.exe cold)" || exit 1
    read -r c_ready c_file c_editor _ <<<"$cold"
    wine_in "$PREFIX" wineserver -w
    wine_in "$PREFIX" wineserver -p600 # kept running for the warm runs
    # The warm-up round also brings Wine's services up again.
    rotate_rounds run_wine "$ROUNDS" "$WORK/wine.txt" vantrel.exe floor
    remove_server_directory "$PREFIX"
    stop_xvfb
    python3 "$REPO_ROOT/bench/table.py" wine \
        "Wine: $(wine --version 2>/dev/null), Xvfb ${SCREEN_W}x${SCREEN_H}, ${ROUNDS} warm rounds after a warm-up
(vantrel.exe's cold first run: start→overlay $c_ready ms, click→bitmap $c_file ms, click→editor $c_editor ms)" \
        <"$WORK/wine.txt"
}

# -- Wayland tables -----------------------------------------------------------
# Run in a subshell of their own: they source the Wayland suite's library,
# which starts sway (as "nobody" when we are root) and drives it. The driver
# runs as a client of that sway, in the user's folders of the table, and
# starts the tools from there.

# The driver and what it starts, as the compositor's user.
as_client() {
    client env XDG_CONFIG_HOME="$S/config" XDG_DATA_HOME="$S/data" XDG_DATA_DIRS="$S/system" \
        XDG_CONFIG_DIRS="$S/system" TMPDIR="$S/tmp" VANTREL_BENCH_MARK="$VANTREL_BENCH_MARK" \
        VANTREL_BENCH_COPY="$VANTREL_BENCH_COPY" VANTREL_BENCH_QUIT="$VANTREL_BENCH_QUIT" "$@"
}

# A sway whose outputs have the given modes (a mode, or "MODE@SCALE"; the
# second one right of the first), each showing a noise picture, and REFERENCE,
# grim's picture of the first in its own pixels (the largest scale, as the
# tool's picture is), with the driver's peer window up on it: it paints the
# same pattern every time.
start_wayland_screen() {
    local first="$1" second="${2:-}" logical scale
    S="$WORK/sway-${first}${second:+-$second}"
    rm -rf "$S"
    mkdir -p "$S/out"
    make_tool_folders "$BIN_DIR/vantrel-bench-editor"
    VANTREL_BENCH_MARK="$EDITOR_DIR/started" VANTREL_BENCH_COPY="$EDITOR_DIR/copy.bmp"
    VANTREL_BENCH_QUIT="$EDITOR_DIR/quit"
    mkdir -m 0700 -p "$TEMP_DIR"
    give_to_user "$S"
    # No wayvnc: it copies the whole screen at every change, which would
    # weigh on sway's figures; the driver brings a pointer and a keyboard.
    start_sway_without_devices "${first%@*}" "$(scale_of "$first")" ||
        fail "sway did not start at $first"
    LAYOUT_SIZE="$(logical_size "$first" "$second")"
    paint_background HEADLESS-1 "${first%@*}" a || fail "no background at $first"
    wait_until 20 output_shows HEADLESS-1 "$BACKGROUND" || fail "background not shown at $first"
    if [[ -n "$second" ]]; then
        logical=$((${first%%x*} / $(scale_of "$first")))
        sway_msg create_output && sway_msg output HEADLESS-2 mode "${second%@*}" position \
            "$logical" 0 scale "$(scale_of "$second")" || fail "no second output $second"
        paint_background HEADLESS-2 "${second%@*}" b || fail "no background at $second"
        wait_until 20 output_shows HEADLESS-2 "$BACKGROUND" || fail "background not shown at $second"
    fi
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    client "$BIN_DIR/WaylandPeer" fullscreen >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    wait_until 20 grep -q '^configured' "$S/peer.log" || fail "no peer window at $first"
    REFERENCE="$S/reference.png"
    wait_until 60 screen_settled || fail "the screen did not settle at $first"
    stop_peer
    scale="$(scale_of "$first")"
    CROP_SIZE="$((CROP_W * scale))x$((CROP_H * scale))"
    convert "$REFERENCE" -crop "$CROP_SIZE+$((X0 * scale))+$((Y0 * scale))" +repage "$WORK/crop.png"
}

scale_of() { [[ "$1" == *@* ]] && echo "${1#*@}" || echo 1; }

# "W H": the layout's size in logical pixels, the outputs side by side.
logical_size() {
    local mode width=0 height=0 scale
    for mode in "$@"; do
        [[ -n "$mode" ]] || continue
        scale="$(scale_of "$mode")"
        mode="${mode%@*}"
        width=$((width + ${mode%x*} / scale))
        height=$((height > ${mode#*x} / scale ? height : ${mode#*x} / scale))
    done
    echo "$width $height"
}

# Two pictures of the first output in a row agree; the second is REFERENCE.
# The rectangles lie on that output, and a picture of a whole mixed layout,
# at its largest scale, is too large for ImageMagick to compare.
screen_settled() {
    grim_output HEADLESS-1 "$S/settling.png" && grim_output HEADLESS-1 "$REFERENCE" &&
        same_picture "$S/settling.png" "$REFERENCE"
}

# The bytes of the outputs' true pixels, 4 a pixel, in KiB.
frame_kib() {
    local mode total=0
    for mode in "$@"; do
        mode="${mode%@*}"
        total=$((total + ${mode%x*} * ${mode#*x} * 4 / 1024))
    done
    echo "$total"
}

# Runs one tool once on the table's sway; prints the native figures. The
# pointer's positions are the layout's logical pixels.
run_wayland() {
    local tool="$1" round="$2" what="$1 round $2 on sway $SCREEN" line
    local common=(--ready keyboard --peer "$BIN_DIR/WaylandPeer" --layout $LAYOUT_SIZE
        --server-pid "$SWAY_PID" "${STEPS[@]}")
    local corners=("$X0" "$Y0" "$X1" "$Y1")
    # slurp takes in both corners: its drag ends a pixel short.
    local both=("$X0" "$Y0" $((X1 - 1)) $((Y1 - 1)))
    rm -f "$S/out/"* "$EDITOR_DIR/"{started,copy.bmp,quit}
    case "$tool" in
    vantrel)
        line="$(as_client "$BIN_DIR/vantrel-bench-driver" "${common[@]}" \
            --input clicks "${corners[@]}" --file "$TEMP_DIR" .bmp \
            --editor "$VANTREL_BENCH_MARK" --quit "$VANTREL_BENCH_QUIT" -- "$BIN")"
        ;;
    slurp)
        line="$(as_client "$BIN_DIR/vantrel-bench-driver" "${common[@]}" \
            --input drag "${both[@]}" -- sh -c "slurp >$S/out/slurp.txt")"
        ;;
    grim+slurp)
        line="$(as_client "$BIN_DIR/vantrel-bench-driver" "${common[@]}" \
            --input drag "${both[@]}" --file "$S/out" .png \
            -- sh -c "grim -g \"\$(slurp)\" $S/out/grim.png")"
        ;;
    esac || fail "$what: ${line:-the driver failed}"
    [[ "$line" == *" status=0" ]] || fail "$what: $line"
    case "$tool" in
    vantrel)
        check_picture "$VANTREL_BENCH_COPY" "$what"
        grep -qx 'argc=2' "$VANTREL_BENCH_MARK" || fail "$what: the editor did not get one argument"
        [[ -z "$(ls -A "$TEMP_DIR")" ]] || fail "$what: temporary files left"
        ;;
    slurp)
        [[ "$(cat "$S/out/slurp.txt")" == "$X0,$Y0 ${CROP_W}x${CROP_H}" ]] ||
            fail "$what: slurp chose $(cat "$S/out/slurp.txt")"
        ;;
    grim+slurp) check_picture "$S/out/grim.png" "$what" ;;
    esac
    native_figures "$line"
}

# wayland_table SIZE [drag]: vantrel, slurp and grim -g "$(slurp)" side by
# side on one sway, as the native table does it.
wayland_table() {
    local size="$1" kind="${2:-}" tools=(vantrel slurp grim+slurp) rounds="$ROUNDS"
    local title
    if [[ "$kind" == drag ]]; then
        set_rectangle 20 20 $((${size%x*} - 20)) $((${size#*x} - 20))
        STEPS=(--steps 300 --step-ms 3)
        rounds="$DRAG_ROUNDS"
    else
        set_rectangle 100 200 500 500
        STEPS=()
    fi
    SCREEN="$size"
    start_wayland_screen "$size"
    rotate_rounds run_wayland "$rounds" "$WORK/wayland.txt" "${tools[@]}"
    stop_sway
    title="Native on Wayland: headless sway $SWAY_VERSION, ${size}, ${rounds} rounds after a warm-up, ${CROP_W}x${CROP_H} at $X0,$Y0"
    [[ "$kind" == drag ]] && title+=", a drag of 300 steps 3 ms apart"
    python3 "$REPO_ROOT/bench/table.py" "wayland${kind:+-$kind}" "$title" <"$WORK/wayland.txt"
}

# The tool alone on large and mixed layouts: start -> overlay, and its peak
# resident set in frames of the layout (its outputs' true pixels).
layouts_table() {
    local rounds="$DRAG_ROUNDS" round layout name line
    set_rectangle 100 200 500 500
    STEPS=()
    : >"$WORK/layouts.txt"
    for layout in "7680x4320" "2560x1600@2 3840x2160"; do
        name="${layout// / + }"
        SCREEN="$name"
        # shellcheck disable=SC2086
        start_wayland_screen $layout
        for ((round = 0; round <= rounds; round++)); do
            line="$(run_wayland vantrel "$round")" || exit 1
            read -r ready _ _ maxrss _ <<<"$line"
            # shellcheck disable=SC2086
            ((round > 0)) && echo "${name// /} $ready $maxrss $(frame_kib $layout)" >>"$WORK/layouts.txt"
        done
        stop_sway
    done
    python3 "$REPO_ROOT/bench/table.py" wayland-layouts \
        "vantrel alone on large and mixed layouts (sway $SWAY_VERSION), ${rounds} rounds after a warm-up" \
        <"$WORK/layouts.txt"
}

wayland_tables() {
    require_packages sway grim slurp swaybg jq imagemagick
    source "$REPO_ROOT/tests/lib/scenarios.sh"
    source "$REPO_ROOT/tests/lib/linux-tool.sh"
    source "$REPO_ROOT/tests/e2e-wayland/lib.sh"
    [[ -x "$VANTREL" ]] || fail "no native vantrel at $VANTREL"
    # Copied where the compositor's user can run them.
    chmod 755 "$WORK"
    BIN_DIR="$WORK/bin"
    mkdir -p "$BIN_DIR"
    cp "$VANTREL" "$BENCH_EDITOR" "$DRIVER" "$BENCH_BUILD/e2e-wayland/WaylandPeer" "$BIN_DIR/"
    chmod -R a+rX "$BIN_DIR"
    BIN="$BIN_DIR/$(basename "$VANTREL")"
    CURSOR_THEMES="$WORK/icons"
    make_invisible_cursor_theme "$CURSOR_THEMES"
    SWAY_VERSION="$(sway --version 2>/dev/null | awk '{print $3}')"
    # A run that fails leaves nothing running: the editor, sway.
    trap 'touch "${VANTREL_BENCH_QUIT:-/dev/null}"; stop_sway' EXIT
    ROUNDS="${BENCH_WAYLAND_ROUNDS:-$ROUNDS}"
    wayland_table 1920x1080 && wayland_table 3840x2160 drag && layouts_table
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
        (wayland_tables) || exit 1
    fi
}

main "$@"
