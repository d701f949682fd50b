# Shared by the end-to-end scripts: a private X display with a window manager (and optionally a tray
# host), temporary HOME and XDG folders, program folders copied from the build, and clean-up of everything
# started.
#   source tests/lib/xsession.sh; xsession_start [--tray]; ...; (clean-up runs on exit)

xsession_pids=()
xsession_tray=""
xsession_tmp=""
# The scripts' Python helpers import each other: no compiled copies of them in the source tree.
export PYTHONDONTWRITEBYTECODE=1

xsession_cleanup() {
    local pid
    for pid in "${xsession_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${xsession_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "$xsession_tmp" ] && rm -rf "$xsession_tmp"
}

# Lays out a program folder at dir (made as needed): the client from the build's program folder built and,
# unless --no-skin, its skin.
xsession_program_folder() {
    local built=$1 dir=$2
    mkdir -p "$dir"
    cp "$built/Velquist" "$dir/"
    [ "${3:-}" = "--no-skin" ] || cp -r "$built/Skin" "$dir/"
}

# Background a process and have it stopped at exit.
xsession_track() { xsession_pids+=("$1"); }

# Fails, naming the package to install, when a tool the sessions use is missing.
xsession_require() {
    local pair tool package missing=()
    for pair in Xvfb:xvfb openbox:openbox trayer:trayer xdotool:xdotool xwininfo:x11-utils xprop:x11-utils \
        identify:imagemagick setpriv:util-linux python3:python3 "$@"; do
        tool=${pair%%:*} package=${pair#*:}
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool (install $package)")
    done
    if ((${#missing[@]} > 0)); then
        echo "FAIL: missing tools: ${missing[*]}; scripts/install-deps installs them" >&2
        exit 1
    fi
}

# True when the display's selection $1 has an owner.
xsession_selection_owned() {
    python3 -c '
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
display = x.XOpenDisplay(None)
sys.exit(0 if display and x.XGetSelectionOwner(display, x.XInternAtom(display, sys.argv[1].encode(), 0)) else 1)
' "$1" 2>/dev/null
}

# True when a window manager has taken the screen: it owns the screen's WM_S0 selection and names its check
# window on the root window. From then on it handles every window mapped.
xsession_wm_owned() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && xsession_selection_owned WM_S0
}

# True when the display's tray selection (_NET_SYSTEM_TRAY_S0) has an owner: a tray host serves the screen.
xsession_tray_owned() { xsession_selection_owned _NET_SYSTEM_TRAY_S0; }

# True when the window manager's work area leaves out a strip at the bottom of the screen (the tray host's):
# the programs, Wine's among them, place their windows by it.
xsession_workarea_set() {
    local area
    area=$(xprop -root _NET_WORKAREA 2>/dev/null) || return 1
    [[ $area =~ =\ *([0-9]+),\ *([0-9]+),\ *([0-9]+),\ *([0-9]+) ]] && ((BASH_REMATCH[2] + BASH_REMATCH[4] < 800))
}

# Waits up to $1 seconds by the clock, however long each try takes, for the command that follows to succeed
# while process $2 runs.
xsession_wait_for() {
    local deadline=$((SECONDS + $1)) pid=$2
    shift 2
    while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
        "$@" && return 0
        sleep 0.2
    done
    "$@"
}

# Waits up to $2 seconds by the clock for a line matching $1 in the log $3.
xsession_wait_log() {
    local deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        grep -q "$1" "$3" && return 0
        sleep 0.1
    done
    grep -q "$1" "$3"
}

# Waits up to 10 seconds by the clock for a server to listen on 127.0.0.1 port $1.
xsession_wait_port() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Starts Xvfb with openbox (and with --tray a tray host) on a private display, after checking the tools.
# Fails the script (exit 1, saying what) when any of them does not come up: a run on whatever display was
# inherited, or without the window manager or tray host it is meant to meet, would prove nothing.
xsession_start() {
    xsession_require
    xsession_tmp=$(mktemp -d)
    trap xsession_cleanup EXIT
    local fifo="$xsession_tmp/displayfd"
    mkfifo "$fifo"
    # -noreset: the server would otherwise start over whenever its last client leaves, and refuse the next
    # one (the window manager, say) for that moment.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >"$xsession_tmp/xvfb.log" 2>&1 &
    xsession_track $!
    local number
    read -r -t 20 number <"$fifo" || { cat "$xsession_tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    export HOME="$xsession_tmp/home" XDG_CONFIG_HOME="$xsession_tmp/config" XDG_DATA_HOME="$xsession_tmp/data"
    export XDG_CONFIG_DIRS="$xsession_tmp/etc-xdg" XDG_RUNTIME_DIR="$xsession_tmp/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_DIRS" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    openbox >"$xsession_tmp/openbox.log" 2>&1 &
    local wm=$!
    xsession_track "$wm"
    # A loaded machine may take its time: the limits are generous.
    xsession_wait_for 60 "$wm" xsession_wm_owned || {
        cat "$xsession_tmp/openbox.log" >&2
        kill -0 "$wm" 2>/dev/null && fail "openbox did not take the screen within 60 seconds"
        fail "openbox ended without taking the screen"
    }
    [ "${1:-}" = "--tray" ] || return 0
    # The tray host starts once the window manager handles its window, which then takes the host's strip
    # out of the work area; the programs, Wine's among them, place their windows by it. A strip that does
    # not appear gets one more tray host.
    local attempt
    for attempt in 1 2; do
        xsession_start_tray
        xsession_wait_for 60 "$xsession_tray" xsession_tray_owned || {
            cat "$xsession_tmp/trayer.log" >&2
            kill -0 "$xsession_tray" 2>/dev/null &&
                fail "trayer did not take the tray (_NET_SYSTEM_TRAY_S0) within 60 seconds"
            fail "trayer ended without taking the tray"
        }
        xsession_wait_for 30 "$xsession_tray" xsession_workarea_set && return 0
        ((attempt == 1)) && xsession_stop_tray
    done
    cat "$xsession_tmp/openbox.log" "$xsession_tmp/trayer.log" >&2
    fail "openbox's work area ($(xprop -root _NET_WORKAREA 2>&1)) does not leave out the tray host's strip," \
        "also with a second tray host"
}

# Starts a tray host along the bottom of the screen; its process is xsession_tray.
xsession_start_tray() {
    trayer --edge bottom --align right --widthtype percent --width 100 --height 24 --SetDockType true \
        --SetPartialStrut true --transparent false >>"$xsession_tmp/trayer.log" 2>&1 &
    xsession_tray=$!
    xsession_track "$xsession_tray"
}

# Ends the tray host and waits until the tray is free for the next one.
xsession_stop_tray() {
    echo "   the tray host's strip did not appear in the work area: the tray host starts again" >&2
    kill "$xsession_tray" 2>/dev/null
    wait "$xsession_tray" 2>/dev/null
    local pid kept=()
    for pid in "${xsession_pids[@]}"; do [ "$pid" = "$xsession_tray" ] || kept+=("$pid"); done
    xsession_pids=("${kept[@]}")
    local deadline=$((SECONDS + 60))
    while xsession_tray_owned; do
        ((SECONDS < deadline)) || fail "the tray stayed taken after its host ended"
        sleep 0.2
    done
}

# Waits up to $2 seconds (default 30) for a visible window whose name matches $1; prints its id.
xsession_wait_window() {
    local pattern=$1 limit=${2:-30} i id
    for i in $(seq $((limit * 10))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for process $1 to end; its exit code is left in xsession_exit_code.
xsession_wait_exit() {
    local pid=$1 limit=${2:-20} i
    for i in $(seq $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            xsession_exit_code=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# "x y width height" of a window, frame excluded.
xsession_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# Presses at (x, y), moves by (dx, dy) and releases, as a hand does: the pointer comes in from elsewhere
# (a press exactly where the last drag let go, with no movement in between, is not how a mouse is used)
# and first moves a pixel or two, which starts the move or resize, then on in ten steps.
drag() {
    local px=$1 py=$2 dx=$3 dy=$4 i
    xdotool mousemove 5 5 sleep 0.2 mousemove --sync "$px" "$py" sleep 0.2 mousedown 1 sleep 0.2
    xdotool mousemove "$((px + (dx > 0 ? 2 : -2)))" "$((py + (dy > 0 ? 1 : -1)))" sleep 0.3
    for i in $(seq 10); do
        xdotool mousemove "$((px + dx * i / 10))" "$((py + dy * i / 10))" sleep 0.2
    done
    xdotool sleep 0.5 mouseup 1
}

# True when $1 and $2 differ by 3 pixels at most.
near() { (($1 - $2 <= 3 && $2 - $1 <= 3)); }

# Waits up to 5 seconds for the geometry of window $win to satisfy the test "$1" (x y w h are set for it).
settle() {
    local i
    for i in $(seq 25); do
        read -r x y w h <<<"$(xsession_geometry "$win")"
        eval "$1" && return 0
        sleep 0.2
    done
    return 1
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_until() {
    local limit=$1 i
    shift
    for i in $(seq $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Waits up to 30 seconds for the updater's wizard, then takes it past its welcome page and, $1 seconds
# later (default 2), past the offer with Enter; prints the window's id.
xsession_accept_update() {
    local pause=${1:-2} win
    win=$(xsession_wait_window '^Velquist 升级更新$' 30) || return 1
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    sleep 0.5
    xdotool key --window "$win" Return
    sleep "$pause"
    xdotool key --window "$win" Return
    echo "$win"
}
