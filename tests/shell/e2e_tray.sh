#!/usr/bin/env bash
# The real client in a temporary program folder on a private X display with a tray host: the
# notification pop-up slides up, the tray menu opens the About window, and the tray menu's Quit, once
# confirmed, ends the client with code 0 and takes the tray icon away.
#   e2e_tray.sh <program folder of the build> <folder for the screenshots>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1
shots=${2:-.}

xsession_start --tray
mkdir -p "$XDG_CONFIG_DIRS/autostart"

dir="$xsession_tmp/会员 客户端"
xsession_program_folder "$built" "$dir"

"$dir/Velquist" >"$xsession_tmp/client.log" 2>&1 &
pid=$!
xsession_track "$pid"

# Visible windows of the client with the given width and height ("" for any height).
client_windows() {
    local w h id
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        read -r _ _ w h <<<"$(xsession_geometry "$id")"
        [ "$w" = "$1" ] && { [ -z "${2:-}" ] || [ "$h" = "$2" ]; } && echo "$id"
    done
}

# Waits up to $3 seconds for a visible client window of width $1 (and height $2); prints its id.
wait_client_window() {
    local i id
    for i in $(seq $(($3 * 10))); do
        id=$(client_windows "$1" "$2" | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Visible client windows that are neither the main window nor the tray icon: menus, boxes, dialogs.
popup_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }

main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
icon=$(wait_client_window 22 22 20) || fail "no tray icon in the tray host"
read -r ix iy iw ih <<<"$(xsession_geometry "$icon")"
icon_x=$((ix + iw / 2))
icon_y=$((iy + ih / 2))

open_tray_menu() {
    local before
    before=$(popup_count)
    xdotool mousemove --sync "$icon_x" "$icon_y" click 3
    for _ in $(seq 50); do
        (($(popup_count) > before)) && return 0
        sleep 0.1
    done
    return 1
}

echo "-- the notification pop-up slides up at the bottom right 20 seconds after the start"
ad=$(wait_client_window 312 232 40) || fail "no notification pop-up of 312 x 232"
read -r x y w h <<<"$(xsession_geometry "$ad")"
((x + w == 1280)) || fail "pop-up's right edge at $((x + w)), not at the screen's right edge"
# It starts on the line above the tray's 24-pixel strip and ends one step below it, unless the window
# manager keeps it off the strip.
((y + h >= 770 && y + h <= 810)) || fail "pop-up did not end at the bottom of the screen: top $y"
import -window root "$shots/shell_e2e_popup.png"

echo "-- the tray menu opens the About window, Escape closes it"
open_tray_menu || fail "a right click on the tray icon opened no menu"
import -window root "$shots/shell_e2e_menu.png"
xdotool key a
about=$(wait_client_window 422 311 10) || fail "no About window of 422 x 311"
sleep 0.5
import -window root "$shots/shell_e2e_about.png"
xdotool windowactivate --sync "$about" key Escape 2>/dev/null || xdotool key Escape
for _ in $(seq 50); do [ -z "$(client_windows 422 311)" ] && break; sleep 0.1; done
[ -z "$(client_windows 422 311)" ] || fail "Escape left the About window open"
kill -0 "$pid" 2>/dev/null || fail "client ended when the About window closed"

echo "-- Quit, confirmed with Enter, ends the client with code 0 and removes the tray icon"
open_tray_menu || fail "the tray menu did not open again"
xdotool key q
box=""
for _ in $(seq 50); do
    box=$(xdotool search --onlyvisible --pid "$pid" --name '^Orrinda$' 2>/dev/null | grep -v "^$main\$" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "Quit asked nothing"
import -window root "$shots/shell_e2e_quit.png"
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
xsession_wait_exit "$pid" 20 || fail "client still runs after Quit was confirmed"
((xsession_exit_code == 0)) || fail "client ended with $xsession_exit_code"
sleep 0.5
panel=$(xdotool search --classname panel 2>/dev/null | head -n 1)
if [ -n "$panel" ]; then
    xwininfo -id "$panel" -tree | grep -q '"Velquist"' && fail "the tray icon stayed in the tray host"
fi
grep -qiE 'warning|error' "$xsession_tmp/client.log" && echo "note: client output: $(head -c 400 "$xsession_tmp/client.log")"
echo "shell tray e2e: all passed"
