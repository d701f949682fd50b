#!/usr/bin/env bash
# The portal's notifications end to end, on a private X display with a tray host, against the demo portal
# on a free port: its 站内消息 page asks, the member answers the question with Enter (yes, the default), the
# answer is kept in config.ini, the page's notification appears beside the tray icon and a click on it
# shows the hidden main window and reaches the page; the title's count puts a red badge on the tray icon.
# After a restart the page's request is answered without a question.
#   e2e_portal_notices.sh PROGRAM_DIR TEST_CLIENT TOOLS_DIR OUT_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1 test_client=$2 tools_dir=$3 out_dir=$4

xsession_require import:imagemagick
[ -x "$tools_dir/velquist-portal" ] || fail "no demo portal in $tools_dir"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"

xsession_start --tray || fail "no X session"
mkdir -p "$XDG_CONFIG_DIRS/autostart" "$out_dir"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
export QT_LOGGING_RULES="velquist.browser.info=true"

dir="$xsession_tmp/会员 客户端"
xsession_program_folder "$built" "$dir"
cp "$test_client" "$dir/Velquist"

"$tools_dir/velquist-portal" --port "$port" --quit-after 200 >"$xsession_tmp/portal.log" 2>&1 &
xsession_track $!
xsession_wait_port "$port" || { cat "$xsession_tmp/portal.log" >&2; fail "the demo portal did not start"; }

start_client() {
    "$dir/Velquist" "$base" /msg_client.php >"$1" 2>&1 &
    pid=$!
    xsession_track "$pid"
}


# Visible windows of the client other than its main window and its tray icon.
other_windows() {
    local id w h
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$id" = "$main" ] && continue
        read -r _ _ w h <<<"$(xsession_geometry "$id")"
        [ "$w" = 22 ] && [ "$h" = 22 ] && continue
        [ "$w" = 312 ] && continue  # the pop-up, 20 seconds after the start
        echo "$id"
    done
}

# Waits up to $1 seconds for a window other_windows names; prints it.
wait_other_window() {
    local id
    for _ in $(seq $(($1 * 10))); do
        id=$(other_windows | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Pixels of the badge's red in the tray icon's window.
badge_pixels() {
    local icon
    icon=$(for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        read -r _ _ w h <<<"$(xsession_geometry "$id")"
        [ "$w" = 22 ] && [ "$h" = 22 ] && echo "$id"
    done | head -n 1)
    [ -n "$icon" ] || { echo 0; return; }
    import -window "$icon" -depth 8 txt:- 2>/dev/null | python3 -c '
import re, sys
red = 0
for line in sys.stdin:
    m = re.search(r"#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})", line)
    if m:
        r, g, b = (int(x, 16) for x in m.groups())
        red += r > 180 and g < 90 and b < 90
print(red)'
}

echo "-- the messages page asks; Enter answers yes"
log1="$xsession_tmp/client1.log"
start_client "$log1"
main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
question=$(wait_other_window 60) || { cat "$log1" >&2; fail "no question about notifications"; }
sleep 0.5
import -window root "$out_dir/portal_notices_question.png"
xdotool windowactivate --sync "$question" key Return 2>/dev/null || xdotool key Return
xsession_wait_log "the member allowed the portal's notifications" 20 "$log1" || { cat "$log1" >&2; fail "the answer did not arrive"; }
grep -q "^PortalNotifications=1" "$dir/config.ini" || fail "the answer was not kept: $(cat "$dir/config.ini")"

echo "-- the page's notification beside the tray icon, and the count on the icon"
xsession_wait_log "showing a notification of .*127.0.0.1:$port" 30 "$log1" || { cat "$log1" >&2; fail "no notification shown"; }
balloon=$(wait_other_window 20) || fail "no notification window near the tray icon"
import -window root "$out_dir/portal_notices_e2e.png"
for _ in $(seq 100); do (($(badge_pixels) >= 10)) && break; sleep 0.1; done
(($(badge_pixels) >= 10)) || fail "no red badge on the tray icon"

echo "-- a click on the notification shows the hidden window and reaches the page"
# The window's hide button, as the member hides it to the tray (the frame's end-to-end test finds it so).
read -r x y w _ <<<"$(xsession_geometry "$main")"
skin="$dir/Skin/default"
width_of() { identify -format '%w' "$skin/$(grep -i "^$1=" "$skin/Skin.ini" | cut -d= -f2 | tr -d '\r')"; }
min_x=$((x + w - 7 - $(width_of CloseImage) - $(width_of NormalImage) - $(width_of MinImage) / 2))
xdotool mousemove --sync "$min_x" $((y + 8)) sleep 0.2 mousemove --sync $((min_x + 1)) $((y + 8)) click 1
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Orrinda$' 2>/dev/null | grep -qx "$main" || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Orrinda$' 2>/dev/null | grep -qx "$main" && fail "the hide button left the window shown"
read -r bx by bw bh <<<"$(xsession_geometry "$balloon")"
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
xsession_wait_log "the member clicked a notification of .*127.0.0.1:$port" 20 "$log1" || { cat "$log1" >&2; fail "the click did not reach the client"; }
xsession_wait_window '^Orrinda$' 20 >/dev/null || fail "the main window was not shown"

echo "-- after a restart: no question, the notification again"
kill "$pid"
xsession_wait_exit "$pid" 20 || fail "the client did not end on SIGTERM"
log2="$xsession_tmp/client2.log"
start_client "$log2"
main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window after the restart"
xsession_wait_log "showing a notification of .*127.0.0.1:$port" 60 "$log2" || { cat "$log2" >&2; fail "no notification after the restart"; }
grep -q "allowed notifications to .*127.0.0.1:$port.* as the member answered before" "$log2" || fail "not answered from config.ini"
grep -q "the member allowed" "$log2" && fail "the member was asked again"
kill "$pid"
xsession_wait_exit "$pid" 20 || fail "the client did not end on SIGTERM"
echo "shell portal notices e2e: all passed"
