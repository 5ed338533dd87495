# shellcheck shell=bash
# A real GNOME Shell, headless, with its own screenshot portal, for the whole
# suite: a private system bus, a session bus that starts the portals on
# demand, the shell's settings, and the means to look at it and answer it.
# Sourced by tests/e2e-gnome/run.sh after tests/e2e-wayland/lib.sh and
# portal.sh (AS_USER, give_to_user, wait_until, stop_pid, start_private_bus,
# the remote desktop input) and tests/lib/scenarios.sh.
#
# DESKTOP is the desktop's folder: the session's home, its runtime folder
# (the shell's socket, the session bus) and the logs. The shell and
# everything on the session bus run as the tool's user.

GNOME_SIZE=1280x720
GNOME_WIDTH=1280
GNOME_SOCKET=wayland-0

# The words that run a program in the desktop's session as its user.
session_command() {
    SESSION=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$DESKTOP/home"
        XDG_RUNTIME_DIR="$DESKTOP/runtime" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
        WAYLAND_DISPLAY="$GNOME_SOCKET" DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS_ADDRESS"
        DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS_ADDRESS" NO_AT_BRIDGE=1 GTK_A11Y=none
        "${AS_USER[@]}")
    # portal.sh runs its programs (the remote desktop input) with these.
    ON_BUS=("${SESSION[@]}")
}

# The shell dies at its start without a system bus; a private one that lets
# everything through will do.
start_system_bus() {
    mkdir -p "$DESKTOP/system"
    start_private_bus "$DESKTOP/system" || return 1
    SYSTEM_BUS_PID=$BUS_PID
    SYSTEM_BUS_ADDRESS=$BUS_ADDRESS
    BUS_PID=
}

# The session bus with the system's service folders, so that the portals,
# the permission store and dconf start when first asked for. They inherit
# its environment, and their messages go to session.log.
start_session_bus() {
    SESSION_BUS_ADDRESS="unix:path=$DESKTOP/runtime/bus"
    session_command
    "${SESSION[@]}" dbus-daemon --session --nofork --address="$SESSION_BUS_ADDRESS" \
        >"$DESKTOP/session.log" 2>&1 &
    SESSION_BUS_PID=$!
    wait_until 20 test -S "$DESKTOP/runtime/bus"
}

# Settings the shell reads at its start: no hot corner (its pointer barrier
# at the top-left corner swallows motion that starts there), no animations
# and no blinking text cursor (the screen settles), and a known wallpaper,
# random noise stretched over the screen.
configure_shell() {
    noise_picture "$DESKTOP/wallpaper.png" "$GNOME_SIZE" && chmod 644 "$DESKTOP/wallpaper.png" ||
        return 1
    local setting
    for setting in "org.gnome.desktop.interface enable-hot-corners false" \
        "org.gnome.desktop.interface enable-animations false" \
        "org.gnome.desktop.interface cursor-blink false" \
        "org.gnome.desktop.background picture-uri file://$DESKTOP/wallpaper.png" \
        "org.gnome.desktop.background picture-uri-dark file://$DESKTOP/wallpaper.png" \
        "org.gnome.desktop.background picture-options stretched"; do
        # shellcheck disable=SC2086 # schema, key and value
        "${SESSION[@]}" gsettings set $setting || return 1
    done
}

# The shell is ready once its socket is there and it serves its input and
# screenshot interfaces. It starts in the overview, which is left.
start_shell() {
    "${SESSION[@]}" gnome-shell --headless --wayland --no-x11 --virtual-monitor "$GNOME_SIZE" \
        --wayland-display="$GNOME_SOCKET" >"$DESKTOP/shell.log" 2>&1 &
    SHELL_PID=$!
    wait_until 90 test -S "$DESKTOP/runtime/$GNOME_SOCKET" || return 1
    wait_until 60 serves org.gnome.Mutter.RemoteDesktop /org/gnome/Mutter/RemoteDesktop || return 1
    wait_until 60 serves org.gnome.Shell.Screenshot /org/gnome/Shell/Screenshot || return 1
    leave_overview
}

serves() {
    "${SESSION[@]}" gdbus introspect --session --dest "$1" --object-path "$2" >/dev/null 2>&1
}

# Everything the desktop needs, in order; the checks name what failed.
start_gnome() {
    mkdir -p "$DESKTOP"/{home,runtime}
    chmod 700 "$DESKTOP/runtime"
    give_to_user "$DESKTOP"
    expect "a private system bus starts" start_system_bus || return 1
    expect "the session bus starts" start_session_bus || return 1
    expect "the shell's settings are made" configure_shell || return 1
    expect "GNOME Shell starts headless and serves input and screenshots" start_shell
}

# What the session bus started (the portals among them) ends with it; the
# document portal's file system in the runtime folder goes a moment later.
stop_gnome() {
    stop_pid "${SHELL_PID:-}"
    stop_pid "${SESSION_BUS_PID:-}"
    stop_pid "${SYSTEM_BUS_PID:-}"
    SHELL_PID= SESSION_BUS_PID= SYSTEM_BUS_PID=
    [[ -n "${DESKTOP:-}" ]] && wait_until 20 fails mountpoint -q "$DESKTOP/runtime/doc"
}

shell_running() { [[ -n "${SHELL_PID:-}" ]] && kill -0 "$SHELL_PID" 2>/dev/null; }

# -- The shell's own state -----------------------------------------------------------------

shell_call() {
    "${SESSION[@]}" gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method "$@"
}

overview_active() {
    [[ "$(shell_call org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive)" == "(<true>,)" ]]
}

set_overview() {
    shell_call org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<$1>" >/dev/null
}

# An animation that is still running can undo a first change: the overview
# counts as left (or shown) once it reads so twice in a row.
overview_reads() {
    local want="$1"
    set_overview "$want" || return 1
    if [[ "$want" == true ]]; then overview_active && overview_active; else
        fails overview_active && fails overview_active
    fi
}
leave_overview() { wait_until 20 overview_reads false; }
open_overview() { wait_until 20 overview_reads true; }

# The shell's picture of the whole screen (or of X Y W H) in FILE, which must
# lie where the session's user may write.
shell_shot() { "${SESSION[@]}" "$GNOME_PROGRAMS/ShellShot" "$@" 2>/dev/null; }

# -- The screenshot permission ------------------------------------------------------------

store_call() {
    "${SESSION[@]}" gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method "org.freedesktop.impl.portal.PermissionStore.$1" "${@:2}"
}

# What the store holds for programs outside a sandbox: "['yes']", "['no']",
# or nothing.
stored_permission() {
    store_call Lookup screenshot screenshot 2>/dev/null | sed -n "s/^({'': \(\[[^]]*\]\)}.*/\1/p"
}

grant_screenshots() {
    store_call SetPermission screenshot true screenshot '' "['yes']" >/dev/null &&
        [[ "$(stored_permission)" == "['yes']" ]]
}

# As on first use: nothing stored, so the shell asks.
forget_screenshot_answer() {
    store_call Delete screenshot screenshot >/dev/null 2>&1
    [[ -z "$(stored_permission)" ]]
}

# The portal's pictures land in the session's home (in ~/Pictures when there
# is one).
portal_pictures() {
    find "$DESKTOP/home" "$DESKTOP/home/Pictures" -maxdepth 1 -name 'Screenshot*.png' \
        2>/dev/null
}

# -- GNOME Shell's access dialog ("Allow Applications to Take Screenshots?") ---------------

# Its two buttons, Deny and Allow, split it at the middle of the screen; the
# focused one has a ring of one colour around it. Prints "deny" or "allow"
# for the button with the ring in a fresh picture of the screen, nothing
# when there is no such ring. The ring's long edges are rows of at least 20
# pixels of its colour; random noise has no such rows.
ACCESS_RING='rgb(63,114,176)'

access_dialog_focus() {
    local shot="$S/access.png" ring
    shell_shot "$shot" || return 0
    ring="$(convert "$shot" -alpha off -fill black +opaque "$ACCESS_RING" \
        -fill white -opaque "$ACCESS_RING" -morphology Open Rectangle:20x1 -format '%@' info: \
        2>/dev/null)"
    # A button's ring: no wider than half the screen, about a button high.
    [[ "$ring" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+[0-9]+$ ]] &&
        ((BASH_REMATCH[1] >= 100 && BASH_REMATCH[1] <= GNOME_WIDTH / 2)) &&
        ((BASH_REMATCH[2] >= 20 && BASH_REMATCH[2] < 100)) || return 0
    if ((BASH_REMATCH[3] + BASH_REMATCH[1] / 2 < GNOME_WIDTH / 2)); then echo deny; else echo allow; fi
}

access_dialog_focused_on() { [[ "$(access_dialog_focus)" == "$1" ]]; }
access_dialog_shown() { [[ -n "$(access_dialog_focus)" ]]; }

# Its focus moves with Tab (evdev 15); Return presses the focused button.
TAB=15
answer_access_dialog() {
    if [[ "$1" == allow ]]; then
        mutter_input key "$TAB" || return 1
        expect "Tab moves the dialog's focus to Allow" wait_until 10 access_dialog_focused_on allow ||
            return 1
    fi
    mutter_input key return
}

# A dialog that a failed scenario left open would hold the keyboard for the
# next one: Escape is its Deny.
dismiss_access_dialog() {
    access_dialog_shown || return 0
    mutter_input key escape
    wait_until 10 fails access_dialog_shown
}

# -- The tool's windows, from its protocol log (WAYLAND_DEBUG in $S/err) --------------------

# Whether DEVICE's focus (wl_keyboard or wl_pointer) is on the surface of
# the last toplevel that got a request containing WHAT, e.g.
# 'set_fullscreen(' (the overlay) or 'set_title("Vantrel")'.
focus_on() {
    awk -v device="$1" -v what="$2" '
        function object(kind) {
            match($0, kind "@[0-9]+")
            return substr($0, RSTART, RLENGTH)
        }
        /get_xdg_surface\(new id xdg_surface@/ {
            made = object("xdg_surface")
            surface[made] = object("wl_surface")
        }
        /get_toplevel\(new id xdg_toplevel@/ {
            made = object("xdg_toplevel")
            toplevel[made] = surface[object("xdg_surface")]
        }
        /-> xdg_toplevel@/ && index($0, what) { wanted = toplevel[object("xdg_toplevel")] }
        $0 ~ device "@[0-9]+\\.enter\\(" { focus = object("wl_surface") }
        $0 ~ device "@[0-9]+\\.leave\\(" { focus = "" }
        END { exit !(wanted != "" && focus == wanted) }
    ' "$S/err"
}

overlay_has_keyboard() { focus_on wl_keyboard 'set_fullscreen('; }
overlay_has_pointer() { focus_on wl_pointer 'set_fullscreen('; }
window_has_keyboard() { focus_on wl_keyboard "set_title(\"$1\")"; }
# The tool's message (titled as the overlay is) has the keyboard.
message_has_keyboard() { window_has_keyboard Vantrel && ! overlay_has_keyboard; }

# The window geometry the tool last gave a window: "X Y W H".
last_window_geometry() {
    grep -a 'set_window_geometry(' "$S/err" | tail -n1 |
        sed 's/.*set_window_geometry(\(-*[0-9]*\), \(-*[0-9]*\), \([0-9]*\), \([0-9]*\)).*/\1 \2 \3 \4/'
}

# libdecor's title bar (its cairo plugin; the shell draws no frame) is 24
# pixels of one near-black colour across the window's width. In a fresh
# picture of the screen ($S/window-shot.png), prints where it lies on the
# screen: "W H X Y". Rows of at least 40 pixels of that colour are the bar.
LIBDECOR_BAR=24
LIBDECOR_BAR_COLOUR='rgb(8,7,6)'

title_bar_on_screen() {
    local shot="$S/window-shot.png" bar
    shell_shot "$shot" || return 1
    bar="$(convert "$shot" -alpha off -fill black +opaque "$LIBDECOR_BAR_COLOUR" \
        -fill white -opaque "$LIBDECOR_BAR_COLOUR" -morphology Open Rectangle:40x1 -format '%@' info: \
        2>/dev/null)"
    [[ "$bar" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] &&
        ((BASH_REMATCH[1] >= 40 && BASH_REMATCH[2] >= 20 && BASH_REMATCH[2] <= 30)) || return 1
    echo "${BASH_REMATCH[@]:1}"
}

# How many pixels of a picture are darker (dark) or lighter (light) than
# the middle grey.
pixels_that_are() {
    local picture="$1" kind="$2" negate=()
    [[ "$kind" == dark ]] && negate=(-negate)
    convert "$picture" -colorspace Gray -threshold 50% "${negate[@]}" \
        -format '%[fx:round(mean*w*h)]' info:
}
