# shellcheck shell=bash
# What every script that drives a program on its own Xvfb needs. Sourced by
# tests/e2e/lib.sh, tests/e2e-x11/lib.sh and, through the first, bench/run.sh.

source "$(dirname "${BASH_SOURCE[0]}")/process.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"

# A display number with no server, from FIRST_DISPLAY on, so that runs that
# start servers at once pick from ranges of their own.
free_display() {
    local n first="${FIRST_DISPLAY:-91}"
    for n in $(seq "$first" $((first + 99))); do
        if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# Starts Xvfb on a free display, at depth 24 unless a third argument says
# otherwise; further arguments go to Xvfb (e.g. -extension RENDER). Sets
# DISPLAY and XVFB_PID.
start_xvfb() {
    local width="$1" height="$2" depth="${3:-24}" n
    shift $(($# < 3 ? $# : 3))
    n="$(free_display)" || {
        echo "no free X display" >&2
        return 1
    }
    Xvfb ":$n" -screen 0 "${width}x${height}x${depth}" -nolisten tcp -noreset "$@" >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    wait_until 15 xdpyinfo >/dev/null 2>&1 || {
        echo "Xvfb did not start on :$n" >&2
        return 1
    }
}

stop_xvfb() {
    stop_pid "${XVFB_PID:-}"
    XVFB_PID=
}

# Paints a random-noise picture of the screen's size on the X root window.
paint_pattern() {
    local file="$1" width="$2" height="$3"
    noise_picture "$file" "${width}x${height}"
    display -window root "$file" >/dev/null 2>&1 || true # exits non-zero, the root is painted
}
