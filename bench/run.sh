#!/usr/bin/env bash
# Benchmark of the real vantrel.exe under Wine on a 1920x1080 Xvfb display.
# Prints, over BENCH_RUNS runs (default 10), the median, minimum and maximum of
#   start:   process start -> overlay on the screen, ready for the first click
#   handoff: second click -> bitmap on disk and the editor started
#   peak working set of vantrel.exe, as Wine reports it to another Windows
#     process (GetProcessMemoryInfo) and as Linux sees the process that hosts
#     it (VmHWM, which includes Wine's own libraries).
# The wineserver is kept running between runs (a warm start, as for a user
# who has used Wine before); the first, cold run is printed on its own and
# one more run before the measured ones starts Wine's services again.
set -uo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

RUNS="${BENCH_RUNS:-10}"
SCREEN_W=1920
SCREEN_H=1080

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Polls as fast as xdotool allows, for finer timings than the tests need.
wait_fast() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS >= deadline)) && return 1
    done
    return 0
}

handoff_done() {
    [[ -e "$EDITOR_DIR/editor-log.txt" ]] && compgen -G "$APP/Qel*.tmp.bmp" >/dev/null
}

one_run() {
    local start shown clicked done pid
    rm -f "$EDITOR_DIR/editor-log.txt" "$EDITOR_DIR/quit" "$EDITOR_DIR/copy.bmp"
    start=$(now_ms)
    wine_in "$PREFIX" wine "$APP/vantrel.exe" >/dev/null 2>&1 &
    pid=$!
    wait_fast 60 find_overlay || {
        echo "overlay did not appear" >&2
        return 1
    }
    shown=$(now_ms)
    xdotool mousemove --sync 10 20 click 1
    xdotool mousemove --sync 210 170
    sleep 0.2
    clicked=$(now_ms)
    xdotool click 1
    wait_fast 30 handoff_done || {
        echo "editor did not start" >&2
        return 1
    }
    done=$(now_ms)
    local host hwm
    host="$(pgrep -f 'app/vantrel.exe' | head -n 1)"
    hwm="$(awk '/^VmHWM:/{print $2}' "/proc/$host/status" 2>/dev/null)"
    wait_fast 10 test -e "$EDITOR_DIR/editor-log.txt"
    local wine_peak
    wine_peak="$(sed -n 's/^capturer-peak-working-set=//p' "$EDITOR_DIR/editor-log.txt" | tr -d '\r')"
    touch "$EDITOR_DIR/quit"
    wait "$pid"
    echo "$((shown - start)) $((done - clicked)) $((wine_peak / 1024)) ${hwm:-0}"
}

# median min max of a column of numbers
summary() {
    sort -n | awk '{v[NR]=$1} END {
        m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
        printf "median %8.1f   min %8d   max %8d   spread %6d\n", m, v[1], v[NR], v[NR]-v[1] }'
}

main() {
    bash "$REPO_ROOT/scripts/build-windows.sh" >/dev/null || exit 1
    WORK="$(mktemp -d /tmp/vantrel-bench.XXXXXX)"
    trap 'remove_server_directory "$PREFIX"; stop_xvfb; rm -rf "$WORK"' EXIT
    start_xvfb "$SCREEN_W" "$SCREEN_H" || exit 1
    paint_pattern "$WORK/pattern.png" "$SCREEN_W" "$SCREEN_H"
    PREFIX="$WORK/prefix"
    APP="$WORK/app"
    EDITOR_DIR="$WORK/editor"
    mkdir -p "$APP" "$EDITOR_DIR"
    make_prefix "$PREFIX"
    cp "$BUILD_DIR/vantrel.exe" "$APP/"
    cp "$BUILD_DIR/e2e-programs/TestEditor.exe" "$EDITOR_DIR/"
    associate_bmp "$PREFIX" "$EDITOR_DIR/TestEditor.exe"
    wine_in "$PREFIX" wineserver -k 2>/dev/null
    wine_in "$PREFIX" wineserver -w

    echo "vantrel.exe under $(wine --version 2>/dev/null) on Xvfb ${SCREEN_W}x${SCREEN_H}, $RUNS warm runs"
    local cold
    cold="$(one_run)" || exit 1
    wine_in "$PREFIX" wineserver -w
    wine_in "$PREFIX" wineserver -p600 # keep the server for the warm runs
    one_run >/dev/null || exit 1        # brings Wine's own services up again
    : >"$WORK/runs"
    for ((i = 0; i < RUNS; i++)); do
        one_run >>"$WORK/runs" || exit 1
    done
    read -r c_start c_handoff _ _ <<<"$cold"
    echo "cold first run: start ${c_start} ms, handoff ${c_handoff} ms"
    echo -n "start -> overlay ready (ms):           "
    awk '{print $1}' "$WORK/runs" | summary
    echo -n "second click -> bitmap + editor (ms):  "
    awk '{print $2}' "$WORK/runs" | summary
    echo -n "peak working set, Wine's view (KiB):   "
    awk '{print $3}' "$WORK/runs" | summary
    echo -n "peak RSS of the host process (KiB):    "
    awk '{print $4}' "$WORK/runs" | summary
}

main "$@"
