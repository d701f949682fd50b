#!/usr/bin/env bash
# The main window's own frame with a real window manager: a drag on the top bar moves the window, a drag
# on the bottom-right corner resizes it and stops at the design size. Leaves a screenshot behind.
#   e2e_frame.sh <program folder of the build> <output folder for the screenshot>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1
out=$2
mkdir -p "$out"

xsession_start
dir="$xsession_tmp/program"
mkdir -p "$dir"
cp -r "$built/." "$dir/"

"$dir/Velquist" &
xsession_track $!
win=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
sleep 1
read -r x y w h <<<"$(xsession_geometry "$win")"
[ "$w $h" = "980 615" ] || fail "main window is ${w}x${h}, not 980x615"


echo "-- a drag on the top bar moves the window"
x0=$x y0=$y w0=$w h0=$h
drag $((x + 400)) $((y + 12)) -100 -60
settle 'near $x $((x0 - 100)) && near $y $((y0 - 60))' || fail "window at $x,$y after a drag from $x0,$y0 by -100,-60"
[ "$w $h" = "$w0 $h0" ] || fail "moving changed the size to ${w}x${h}"

echo "-- the bottom-right corner resizes outwards (the pointer stays on the 1280 x 800 screen)"
x0=$x y0=$y
drag $((x + w - 2)) $((y + h - 2)) 150 60
settle 'near $w 1130 && near $h 675' || fail "corner drag outwards gave ${w}x${h}"

echo "-- and inwards stops at 980 x 615"
drag $((x + w - 2)) $((y + h - 2)) -500 -400
settle '[ "$w $h" = "980 615" ]' || fail "corner drag inwards gave ${w}x${h}"
[ "$x $y" = "$x0 $y0" ] || fail "resizing from the corner moved the window from $x0,$y0 to $x,$y"

echo "-- a double-click on the top bar covers the screen, a second one puts the window back"
x0=$x y0=$y
xdotool mousemove 5 5 sleep 0.2 mousemove --sync $((x + 400)) $((y + 12)) sleep 0.3 click --repeat 2 --delay 80 1
settle '[ "$x $y $w $h" = "0 0 1280 800" ]' || fail "double-click gave $x,$y ${w}x${h}"
xdotool mousemove --sync 400 12 sleep 0.2 mousemove --sync 401 12 sleep 0.3 click --repeat 2 --delay 80 1
settle '[ "$x $y $w $h" = "$x0 $y0 980 615" ]' || fail "second double-click gave $x,$y ${w}x${h}"

import -window root "$out/e2e_frame.png" 2>/dev/null || echo "note: no screenshot taken"

echo "-- without a tray host the hide button minimizes: the window can still be reached"
skin="$dir/Skin/default"
width_of() { identify -format '%w' "$skin/$(grep -i "^$1=" "$skin/Skin.ini" | cut -d= -f2 | tr -d '\r')"; }
min_x=$((x + w - 7 - $(width_of CloseImage) - $(width_of NormalImage) - $(width_of MinImage) / 2))
xdotool mousemove --sync "$min_x" $((y + 8)) sleep 0.3 mousemove --sync $((min_x + 1)) $((y + 8)) click 1
for _ in $(seq 200); do xprop -id "$win" WM_STATE 2>/dev/null | grep -q Iconic && break; sleep 0.1; done
xprop -id "$win" WM_STATE | grep -q Iconic || fail "hide without a tray left the window $(xprop -id "$win" WM_STATE)"
echo "frame e2e: all passed"
