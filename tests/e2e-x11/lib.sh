# shellcheck shell=bash
# Helpers for driving the native vantrel on Xvfb with xdotool.
# Sourced by tests/e2e-x11/run.sh.

# Polls a command every 0.05 s until it succeeds; fails after the time-out.
wait_until() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS >= deadline)) && return 1
        sleep 0.05
    done
    return 0
}

free_display() {
    local n
    for n in $(seq 201 299); do
        if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# Starts Xvfb on a free display; sets DISPLAY and XVFB_PID.
start_xvfb() {
    local width="$1" height="$2" n
    n="$(free_display)" || {
        echo "no free X display" >&2
        return 1
    }
    Xvfb ":$n" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    wait_until 15 xdpyinfo >/dev/null 2>&1 || {
        echo "Xvfb did not start on :$n" >&2
        return 1
    }
}

stop_pid() {
    [[ -n "${1:-}" ]] || return 0
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts openbox and waits until it manages the screen; sets WM_PID.
start_openbox() {
    openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    wait_until 15 wm_running
}

stop_openbox() {
    stop_pid "${WM_PID:-}"
    WM_PID=
    # The property outlives the window manager; the next run must not see it.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
    return 0
}

# Paints a random-noise picture of the screen's size on the X root window.
paint_pattern() {
    local file="$1" width="$2" height="$3"
    convert -size "${width}x${height}" xc: +noise Random -type TrueColor -depth 8 "$file"
    display -window root "$file" >/dev/null 2>&1 || true # exits non-zero, the root is painted
}

# The bytes of a file as hexadecimal pairs, e.g. "31 35 30 30 0d 0a".
hex_bytes() {
    od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

log_value() { sed -n "s/^$2=//p" "$1"; }
