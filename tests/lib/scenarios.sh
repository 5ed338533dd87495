# shellcheck shell=bash
# The checks and the verdicts of an end-to-end suite's scenarios. Sourced by
# tests/e2e/run.sh and, through linux-suite.sh, by the Linux suites. A
# scenario function returns 0 when it passes, 2 when it skips and anything
# else when it fails, and sets REASON to the check that did not hold (or
# "SKIP: why").

REASON=
FAILURES=0
RAN=0

# Runs a check; when it fails, REASON says what was expected. The check's
# output is not wanted; its errors still show.
expect() {
    local what="$1"
    shift
    if ! "$@" >/dev/null; then
        REASON="$what"
        return 1
    fi
}

fails() { ! "$@"; }

file_bytes_are() { [[ "$(hex_bytes "$1")" == "$2" ]]; }

# The picture is the reference's part WxH+X+Y, as ImageMagick decodes both.
# CROP_FUZZ, when set, is how far a pixel may be from the reference's (for
# screens whose channels are not 8 bits wide, where ImageMagick and the tool
# may round a channel to neighbouring 8-bit values).
same_as_crop() {
    local picture="$1" reference="$2" geometry="$3" expected="$S/expected.png" differing
    convert "$reference" -crop "$geometry" +repage "$expected" || return 1
    [[ "$(identify -format '%wx%h' "$picture")" == "${geometry%%+*}" ]] || return 1
    differing="$(compare ${CROP_FUZZ:+-fuzz "$CROP_FUZZ"} -metric AE "$picture" "$expected" null: 2>&1)"
    [[ "$differing" == "0" ]]
}

# The picture is the pattern's (10,20)-(109,69).
crop_of_pattern() { same_as_crop "$1" "$WORK/pattern.png" 100x50+10+20; }

# The tool a scenario started runs as TOOL_PID.
tool_running() { kill -0 "$TOOL_PID" 2>/dev/null; }

# Waits for the tool to end; sets TOOL_STATUS.
wait_tool_end() {
    wait_until "$1" fails tool_running || return 1
    wait "$TOOL_PID"
    TOOL_STATUS=$?
    TOOL_PID=
}

tool_ends_with() { wait_tool_end 20 && [[ "$TOOL_STATUS" == "$1" ]]; }

# The test editor notes its arguments in editor-log.txt beside itself; the
# Windows one ends its lines with CR LF.
editor_started() { [[ -e "$EDITOR_DIR/editor-log.txt" ]]; }
log_value() { sed -n "s/^$2=//p" "$1" | tr -d '\r'; }

# Prints the scenario's verdict from its function's status and counts failures.
report_scenario() {
    local name="$1" status="$2"
    case "$status" in
        0) echo "PASS $name" ;;
        2) echo "SKIP $name: ${REASON#SKIP: }" ;;
        *)
            echo "FAIL $name: $REASON"
            FAILURES=$((FAILURES + 1))
            ;;
    esac
}

# The end of a run a right click cancelled before anything was selected:
# status 0, the settings file holding BYTES (hex, as file_bytes_are takes
# them), no temporary file, no editor.
expect_cancelled_end() {
    local settings="$1" bytes="$2"
    expect "right click while idle ends the tool with status 0" tool_ends_with 0 || return 1
    expect "settings normalised to ${bytes^^}" file_bytes_are "$settings" "$bytes" || return 1
    expect "no temporary file" no_temp_files || return 1
    expect "editor never started" fails editor_started
}

# Runs one scenario between the suite's begin_scenario and end_scenario and
# reports it as LABEL. When it fails, the listed files of its folder ($S) are
# kept in $ARTIFACTS, their names prefixed with PREFIX.
# Usage: run_reported NAME LABEL PREFIX FUNCTION FILE...
run_reported() {
    local name="$1" label="$2" prefix="$3" function="$4" status file
    shift 4
    REASON=
    begin_scenario "$name"
    "$function"
    status=$?
    if ((status == 1)); then # keep what shows what happened
        for file in "$@"; do
            cp "$S/$file" "$ARTIFACTS/$prefix$file" 2>/dev/null
        done
    fi
    end_scenario
    RAN=$((RAN + 1))
    report_scenario "$label" "$status"
}

# A suite's last word: it fails when its filter matched no scenario or when
# any scenario failed.
suite_verdict() {
    if ((RAN == 0)); then
        echo "no scenario matches \"$FILTER\""
        exit 1
    fi
    if ((FAILURES > 0)); then
        echo "$FAILURES scenario run(s) failed"
        exit 1
    fi
    echo "all scenarios passed"
}
