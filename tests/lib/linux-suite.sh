# shellcheck shell=bash
# The start of every end-to-end suite of the native Linux program: the
# locale, the checkout, the build folder, where a failed scenario's files are
# kept, the filter (the suite's first argument), and the checks and the
# tool's world that all suites use. Sourced first, with the suite's
# arguments, by the run.sh of tests/e2e-x11, e2e-wayland, e2e-gnome and
# e2e-kde, which set HERE to their own folder.

export LANG=C.UTF-8 LC_ALL=C.UTF-8
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"
ARTIFACTS="$HERE/artifacts"
FILTER="${1:-}"
source "$ROOT/tests/lib/scenarios.sh"
source "$ROOT/tests/lib/linux-tool.sh"
