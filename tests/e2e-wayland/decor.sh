#!/usr/bin/env bash
# A window decorated through the program's libdecor loader on a headless
# sway: it appears with its title and the program's name, floating at its
# fixed content size, showing exactly what was drawn, and it is gone once
# taken down. Run by CTest with the path of DecoratedWindow; needs root (sway runs
# as an unprivileged user) and sway, grim, python3, ImageMagick; status 77
# (skipped) without them.
set -uo pipefail

program="${1:?usage: decor.sh DecoratedWindow}"
title="残り時間"
width=68 height=34 colour=3366cc

skip() {
    echo "SKIP: $*"
    exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root to run sway as another user"
for tool in sway swaymsg grim python3 convert setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

S="$(mktemp -d /tmp/vantrel-decor-XXXXXX)"
chmod 755 "$S"
mkdir -p "$S/runtime" "$S/home"
chown 65534:65534 "$S/runtime" "$S/home" && chmod 700 "$S/runtime"
cp "$program" "$S/DecoratedWindow" && chmod 755 "$S/DecoratedWindow"
printf 'output HEADLESS-1 mode 640x480 position 0 0 scale 1\nseat seat0 fallback true\n' \
    >"$S/sway.config"
chmod 644 "$S/sway.config"
AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
SWAY_PID="" WINDOW_PID=""

cleanup() {
    [[ -n "$WINDOW_PID" ]] && kill "$WINDOW_PID" 2>/dev/null
    exec 3>&- 2>/dev/null
    [[ -n "$SWAY_PID" ]] && kill "$SWAY_PID" 2>/dev/null && wait "$SWAY_PID" 2>/dev/null
    rm -rf "$S"
}
trap cleanup EXIT

# wait_until SECONDS COMMAND...: polls, for the machine may be busy.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}

fail() {
    echo "FAIL: $*"
    for log in sway window; do
        [[ -s "$S/$log.log" ]] && { echo "--- $log.log"; tail -n 20 "$S/$log.log"; }
    done
    exit 1
}

env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${AS_USER[@]}" sway -c "$S/sway.config" \
    >"$S/sway.log" 2>&1 &
SWAY_PID=$!
wait_until 60 test -S "$S/runtime/wayland-1" || fail "sway did not start"
wait_until 60 compgen -G "$S/runtime/sway-ipc.*.sock" >/dev/null || fail "no sway IPC socket"
# libdecor 0.1 leaves one protocol object of its own behind when its context
# is released; under LeakSanitizer that one is not the program's to answer for
# (the whole stack is needed to see that libdecor made it).
echo "leak:libdecor-0.so.0" >"$S/leaks.supp"
chmod 644 "$S/leaks.supp"
CLIENT=(env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime"
    ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS="suppressions=$S/leaks.supp"
    WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$(compgen -G "$S/runtime/sway-ipc.*.sock")"
    "${AS_USER[@]}")
"${CLIENT[@]}" swaymsg seat seat0 hide_cursor 1 >/dev/null || fail "swaymsg cannot reach sway"

mkfifo "$S/input" && chmod 666 "$S/input"
"${CLIENT[@]}" "$S/DecoratedWindow" "$title" "$width" "$height" "$colour" <"$S/input" \
    >"$S/window.log" 2>&1 &
WINDOW_PID=$!
exec 3>"$S/input"
wait_until 60 grep -q '^configured' "$S/window.log" || fail "the window was never configured"
grep -qx configured "$S/window.log" || fail "libdecor made no toplevel"

# The window in sway's tree: its title, its program and its content's place.
window_in_tree() {
    "${CLIENT[@]}" swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating):
    yield node, floating
    for child in node.get("nodes", []):
        yield from walk(child, floating)
    for child in node.get("floating_nodes", []):
        yield from walk(child, True)
for node, floating in walk(json.load(sys.stdin), False):
    if node.get("app_id") == "vantrel":
        r, w = node["rect"], node["window_rect"]
        print(node["name"], "floating" if floating else "tiled",
              r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
'
}
wait_until 30 test -n "$(window_in_tree)" || fail "no window of app_id vantrel in sway's tree"
read -r name placed x y shown_width shown_height <<<"$(window_in_tree)"
[[ "$name" == "$title" ]] || fail "the window is titled '$name', not '$title'"
# A window of fixed size floats where a tiling compositor would stretch others.
[[ "$placed" == floating ]] || fail "the window is tiled, as if it could be resized"
[[ "$shown_width x $shown_height" == "$width x $height" ]] ||
    fail "the content is ${shown_width}x$shown_height, not ${width}x$height"

# What the compositor shows there is what the program drew, every pixel.
picture_is_drawn() {
    "${CLIENT[@]}" grim -g "$x,$y ${width}x$height" - >"$S/content.png" 2>/dev/null &&
        [[ "$(convert "$S/content.png" -format '%k %[hex:p{0,0}]' info:)" == "1 ${colour^^}" ]]
}
wait_until 30 picture_is_drawn ||
    fail "the content is not all #$colour: $(convert "$S/content.png" -format '%k colours' info: 2>&1)"

echo quit >&3
wait_until 30 grep -qx closed "$S/window.log" || fail "the window did not close"
wait_until 30 test -z "$(window_in_tree)" || fail "the window is still in sway's tree"
wait "$WINDOW_PID" || fail "DecoratedWindow ended with status $?"
WINDOW_PID=""
echo "PASS: a window decorated through libdecor on sway"
