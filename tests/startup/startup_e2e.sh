#!/usr/bin/env bash
# The real client in a temporary program folder on a private X display: first run, the skin check,
# hand-over from a second start, and the end through a termination request.
#   startup_e2e.sh <program folder of the build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1

xsession_start --tray
autostart="$XDG_CONFIG_DIRS/autostart"
mkdir -p "$autostart"

# A program folder whose name holds a space and Chinese characters.
new_program_folder() {
    local dir="$xsession_tmp/$1/会员 客户端"
    xsession_program_folder "$built" "$dir" "${2:-}"
    echo "$dir"
}

expect_first_run_files() {
    local dir=$1
    printf '[CONFIG]\r\nStartup=1\r\n' | cmp -s - "$dir/config.ini" || fail "config.ini after first run: $(od -c "$dir/config.ini")"
    [ -f "$autostart/Velquist.desktop" ] || fail "no autostart entry after first run"
    grep -qF "$dir/Velquist" "$autostart/Velquist.desktop" || fail "autostart entry does not name $dir/Velquist"
}

echo "-- first start without a skin: settings written, skin message, no main window"
dir=$(new_program_folder noskin --no-skin)
"$dir/Velquist" &
pid=$!
box=$(xsession_wait_window '^Orrinda$' 30) || fail "no skin message box"
read -r _ _ w h <<<"$(xsession_geometry "$box")"
((w < 900)) || fail "a window of ${w}x${h} opened instead of the message box"
expect_first_run_files "$dir"
xdotool windowactivate --sync "$box" key Return
xsession_wait_exit "$pid" 20 || fail "client still runs after the skin message"
((xsession_exit_code != 0)) || fail "a start that refused to run reported success"
rm -f "$autostart/Velquist.desktop"

echo "-- first start with arguments: main window of 980 x 615, settings and autostart written"
dir=$(new_program_folder full)
"$dir/Velquist" " /start" 2>"$xsession_tmp/first.out" >&2 &
first=$!
win=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
read -r x y w h <<<"$(xsession_geometry "$win")"
[ "$w $h" = "980 615" ] || fail "main window is ${w}x${h}"
expect_first_run_files "$dir"

echo "-- hide to the tray, then a second start hands over and ends without writing anything"
skin="$dir/Skin/default"
width_of() { identify -format '%w' "$skin/$(grep -i "^$1=" "$skin/Skin.ini" | cut -d= -f2 | tr -d '\r')"; }
close_w=$(width_of CloseImage); normal_w=$(width_of NormalImage); min_w=$(width_of MinImage)
min_x=$((x + w - 7 - close_w - normal_w - min_w / 2))
xdotool mousemove --sync "$min_x" $((y + 8)) sleep 0.3 mousemove --sync $((min_x + 1)) $((y + 8)) click 1
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Orrinda$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Orrinda$' >/dev/null 2>&1 && fail "the hide button left the window visible"

before=$(cd "$dir" && ls -la --time-style=full-iso config.ini; md5sum config.ini "$autostart/Velquist.desktop")
"$dir/Velquist" " /start" &
second=$!
xsession_wait_exit "$second" 20 || fail "second start did not end"
((xsession_exit_code == 0)) || fail "second start ended with $xsession_exit_code"
win=$(xsession_wait_window '^Orrinda$' 10) || fail "running instance did not show its window"
sleep 0.5
read -r x y w h <<<"$(xsession_geometry "$win")"
[ "$x $y $w" = "0 0 1280" ] || fail "running instance not maximized: $x $y $w $h"
after=$(cd "$dir" && ls -la --time-style=full-iso config.ini; md5sum config.ini "$autostart/Velquist.desktop")
[ "$before" = "$after" ] || fail "the second start changed the settings"
[ "$(xdotool search --name '^Orrinda$' | wc -l)" -le 1 ] || fail "a second main window opened"

echo "-- a termination request ends the client through its normal exit"
kill -TERM "$first"
xsession_wait_exit "$first" 20 || fail "client did not end on SIGTERM"
((xsession_exit_code == 0)) || fail "client ended with $xsession_exit_code on SIGTERM"
# Run as root here, the engine runs without its sandbox: none of that, nor anything else, on the console.
[ ! -s "$xsession_tmp/first.out" ] || fail "stray output: $(head -c 400 "$xsession_tmp/first.out")"
echo "startup e2e: all passed"
