# shellcheck shell=bash
# A program that drives a compositor's pointer and keyboard (MutterInput,
# KwinInput) for a whole scenario. The compositor ends the program's input
# session when the connection that made it closes, so the program lives as
# long as the scenario and reads one command a line from a pipe that stays
# open; it logs "ready" once it takes commands, then "ok" or an error for
# each, in $S/input.log. Sourced by tests/e2e-wayland/portal.sh and
# tests/e2e-kde/kwin.sh; needs give_to_user, wait_until and stop_pid.

# start_input_program COMMAND...: the program, after what runs it in the
# session (another user, a bus). Sets INPUT_PID and INPUT_FD.
start_input_program() {
    mkfifo -m 600 "$S/input.fifo"
    : >"$S/input.log"
    give_to_user "$S/input.fifo" "$S/input.log"
    "$@" <"$S/input.fifo" >>"$S/input.log" 2>&1 &
    INPUT_PID=$!
    exec {INPUT_FD}>"$S/input.fifo"
    wait_until 30 grep -qx ready "$S/input.log"
}

input_program_started() { [[ -n "${INPUT_FD:-}" ]]; }

stop_input_program() {
    input_program_started || return 0
    exec {INPUT_FD}>&-
    INPUT_FD=
    stop_pid "${INPUT_PID:-}"
    INPUT_PID=
}

# input_command COMMAND...: one command, once the compositor has taken it;
# fails when the program reports an error.
input_command() {
    local before
    before="$(wc -l <"$S/input.log")"
    echo "$*" >&"$INPUT_FD"
    wait_until 20 input_log_longer_than "$before" || return 1
    [[ "$(tail -n1 "$S/input.log")" == ok ]]
}

input_log_longer_than() { (($(wc -l <"$S/input.log") > $1)); }
