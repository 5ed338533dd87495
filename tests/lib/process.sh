# shellcheck shell=bash
# Waiting for things and ending what a test started, for every end-to-end
# suite: sourced by tests/lib/xserver.sh and tests/e2e-wayland/lib.sh.

# Polls a command until it succeeds; fails after the time-out in seconds.
# POLL_SECONDS sets the pause between tries.
wait_until() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS >= deadline)) && return 1
        sleep "${POLL_SECONDS:-0.1}"
    done
    return 0
}

# Ends a process started in the background, if one is given, and reaps it.
stop_pid() {
    [[ -n "${1:-}" ]] || return 0
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# The bytes of a file as hexadecimal pairs, e.g. "31 35 30 30 0d 0a".
hex_bytes() {
    od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
