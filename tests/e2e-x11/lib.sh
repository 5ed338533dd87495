# shellcheck shell=bash
# Helpers for driving the native vantrel on Xvfb with xdotool.
# Sourced by tests/e2e-x11/run.sh.

source "$(dirname "${BASH_SOURCE[0]}")/../lib/xserver.sh"
POLL_SECONDS=0.05
FIRST_DISPLAY="${FIRST_DISPLAY:-201}"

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
