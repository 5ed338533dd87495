# shellcheck shell=bash
# What every end-to-end suite of the native Linux program starts with: the
# locale, the checkout, the build folder, where a failed scenario's files are
# kept, the filter (the suite's first argument), the checks and the tool's
# world that all suites use, and the run of the scenarios the filter picks.
# Sourced first, with the suite's arguments, by the run.sh of tests/e2e-x11,
# e2e-wayland, e2e-gnome and e2e-kde, which set HERE to their own folder.

export LANG=C.UTF-8 LC_ALL=C.UTF-8
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"
ARTIFACTS="$HERE/artifacts"
FILTER="${1:-}"
source "$ROOT/tests/lib/scenarios.sh"
source "$ROOT/tests/lib/linux-tool.sh"

# Runs each scenario of SCENARIOS ("NAME FUNCTION") whose name contains the
# filter, through the suite's run_scenario NAME FUNCTION; then the verdict.
run_scenarios() {
    local entry name function
    for entry in "${SCENARIOS[@]}"; do
        read -r name function <<<"$entry"
        [[ -z "$FILTER" || "$name" == *"$FILTER"* ]] && run_scenario "$name" "$function"
    done
    suite_verdict
}
