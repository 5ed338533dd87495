# shellcheck shell=bash
# A headless sway for one scenario, and the means to drive it and look at it:
# input through swaymsg and wtype (wayvnc holds the seat's pointer and
# keyboard), pictures through grim, windows through sway's tree.
# Sourced by tests/e2e-wayland/run.sh.

source "$(dirname "${BASH_SOURCE[0]}")/../lib/process.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/pictures.sh"
POLL_SECONDS=0.05
NOBODY=65534

# sway refuses to run as root: then the compositor and every client of it
# run as "nobody", who must be able to reach every file they use.
if [[ "$(id -u)" == 0 ]]; then
    AS_USER=(setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups)
else
    AS_USER=()
fi

# Hands a folder (and what is in it) to the compositor's user.
give_to_user() {
    [[ "$(id -u)" == 0 ]] || return 0
    chown -R "$NOBODY:$NOBODY" "$@"
}

# Runs a client of the scenario's compositor, as the compositor's user.
client() {
    env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime" \
        WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$SWAYSOCK" "${AS_USER[@]}" "$@"
}

sway_answers() {
    SWAYSOCK="$(compgen -G "$S/runtime/sway-ipc.*.sock" | head -n1)" &&
        client swaymsg -t get_version >/dev/null 2>&1
}

# wayvnc's virtual pointer and keyboard give the seat both capabilities.
seat_has_devices() { client swaymsg -t get_seats | grep -q '"capabilities": 3'; }

# A cursor theme whose pointer is one transparent pixel. The headless
# backend paints the cursor into every capture, the tool's and grim's alike;
# sway's own hiding of an idle cursor also takes the pointer focus away from
# the window under it, which would lose a release that comes a moment late.
make_invisible_cursor_theme() {
    local folder="$1/vantrel-invisible/cursors" image=0xfffd0002 word name bytes=
    mkdir -p "$folder"
    # An Xcursor file: its header (size, version, one table entry), the entry
    # (an image of nominal size 1 at byte 28), the image's header (size, type,
    # nominal size, version, 1x1, hot spot 0,0, no delay) and one ARGB pixel, 0.
    for word in 16 0x10000 1 $image 1 28 36 $image 1 1 1 1 0 0 0 0; do
        bytes+="$(le32 "$word")"
    done
    for name in left_ptr default; do printf 'Xcur%b' "$bytes" >"$folder/$name"; done
    chmod -R a+rX "$1"
}

# Four bytes, least significant first, as escapes for printf's %b.
le32() {
    local value=$(($1)) shift
    for shift in 0 8 16 24; do printf '\\x%02x' $((value >> shift & 255)); done
}

# Starts sway with one headless output of that mode and scale, and wayvnc
# beside it; sets SWAY_PID, WAYVNC_PID and SWAYSOCK. Further arguments are
# lines of configuration that override the ones here. The runtime folder is
# the scenario's, so the tool finds the compositor and puts its files there.
start_sway() { start_sway_without_devices "$@" && start_seat_devices; }

# The same without wayvnc, for a client that must be up before the seat has
# a keyboard (see nested.sh); sets SWAY_PID and SWAYSOCK.
start_sway_without_devices() {
    local mode="$1" scale="$2"
    shift 2
    {
        echo "output HEADLESS-1 mode $mode position 0 0 scale $scale"
        echo "seat seat0 fallback true"
        echo "seat seat0 xcursor_theme vantrel-invisible 24"
        echo "default_border none"
        echo "xwayland disable"
        echo "exec printenv DISPLAY >$S/xwayland-display"
        printf '%s\n' "$@"
    } >"$S/sway.config"
    give_to_user "$S"
    env -i PATH=/usr/bin:/bin HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        XCURSOR_PATH="$CURSOR_THEMES" \
        "${AS_USER[@]}" sway -c "$S/sway.config" >"$S/sway.log" 2>&1 &
    SWAY_PID=$!
    wait_until 30 sway_answers
}

# wayvnc's virtual pointer and keyboard on sway's seat; sets WAYVNC_PID.
start_seat_devices() {
    client wayvnc -u "$S/runtime/vnc.sock" >"$S/wayvnc.log" 2>&1 &
    WAYVNC_PID=$!
    wait_until 20 seat_has_devices
}

stop_sway() {
    stop_pid "${WAYVNC_PID:-}"
    WAYVNC_PID=
    stop_pid "${SWAY_PID:-}"
    SWAY_PID=
}

sway_msg() { client swaymsg "$@" >/dev/null; }

# -- Input -------------------------------------------------------------------------------

cursor_to() { sway_msg seat seat0 cursor set "$1" "$2"; }
press() { sway_msg seat seat0 cursor press "$1"; }
release() { sway_msg seat seat0 cursor release "$1"; }
click_at() { cursor_to "$1" "$2" && press "$3" && release "$3"; }
# Without a pause between its events wtype loses the key.
key() { client wtype -s 300 -k "$1"; }

# -- Pictures ----------------------------------------------------------------------------

# Paints a random-noise picture on an output, for that output's pixel size.
paint_background() {
    local output="$1" size="$2" file="$WORK/$1-$2-$3.png"
    [[ -e "$file" ]] || noise_picture "$file" "$size"
    chmod 644 "$file"
    sway_msg output "$output" bg "$file" fill || return 1
    BACKGROUND="$file"
}

# What the compositor shows, in true pixels: the whole layout, or one output.
grim_all() { client grim -t png "$1" 2>/dev/null; }
grim_output() { client grim -t png -o "$1" "$2" 2>/dev/null; }

same_picture() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]; }

# Two pictures agree in their part WxH+X+Y.
same_area() {
    convert "$1" -crop "$3" +repage "$S/area.png" && same_as_crop "$S/area.png" "$2" "$3"
}

output_shows() {
    local shot="$S/shown-$1.png"
    grim_output "$1" "$shot" && same_picture "$shot" "$2"
}

# -- Windows in sway's tree ----------------------------------------------------------------

tree() { client swaymsg -t get_tree; }

# The view (a window of a client) of that title, as JSON, or nothing.
view_titled() {
    tree | jq -c --arg title "$1" 'first(.. | objects | select(.pid != null and .name == $title))'
}

view_shown() { [[ -n "$(view_titled "$1")" ]]; }
view_gone() { ! view_shown "$1"; }

# A field of a view: view_field 残り時間 .border
view_field() { view_titled "$1" | jq -r "$2"; }

# Where a view and its title bar are on the layout: "WxH+X+Y". sway keeps
# the title bar (deco_rect) apart from the rest (rect).
view_area() {
    view_field "$1" '[.rect, .deco_rect] | map(select(.width > 0)) |
        (map(.x) | min) as $x | (map(.y) | min) as $y |
        (map(.x + .width) | max) as $right | (map(.y + .height) | max) as $bottom |
        "\($right - $x)x\($bottom - $y)+\($x)+\($y)"'
}

# -- The peer: another program's window that logs what the seat sends it -------------------

# Starts it (fullscreen, or floating at a fixed size) and waits until it has
# the keyboard.
start_peer() {
    : >"$S/peer.log"
    give_to_user "$S/peer.log"
    client "$PEER_BIN" "$1" >>"$S/peer.log" 2>&1 &
    PEER_PID=$!
    wait_until 20 peer_has_keyboard
}

stop_peer() {
    stop_pid "${PEER_PID:-}"
    PEER_PID=
}

last_keyboard_event() { grep '^keyboard ' "$S/peer.log" | tail -n1; }
peer_has_keyboard() { [[ "$(last_keyboard_event)" == "keyboard enter" ]]; }
peer_lost_keyboard() { [[ "$(last_keyboard_event)" == "keyboard leave" ]]; }
peer_buttons() { grep '^button ' "$S/peer.log"; }
last_pointer_event() { grep '^pointer ' "$S/peer.log" | tail -n1; }
peer_has_pointer() { [[ "$(last_pointer_event)" == "pointer enter" ]]; }
