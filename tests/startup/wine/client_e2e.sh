#!/usr/bin/env bash
# The Windows client under Wine (a fresh prefix set to Windows 10, a Chinese locale) on a private X display
# with openbox and a tray host, started once from a program folder whose name holds a space and Chinese
# characters: the first run's Run value, config.ini and shortcuts, the skin on screen, the tray icon and
# its menu, the notification pop-up's slide, moving and resizing by the frame, the quit dialog's remembered
# choices and the hand-over from a second start. Screenshots and logs go to the scratch folder.
#   client_e2e.sh <Windows program folder of the build> <scratch folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../lib/winesession.sh"
built=$1
scratch=$2

xsession_require xev:x11-utils stdbuf:coreutils iconv:libc-bin convert:imagemagick compare:imagemagick
[ -f "$built/Velquist.exe" ] || fail "no Velquist.exe in $built"
mkdir -p "$scratch"
rm -f "$scratch"/wine-*.png "$scratch/navigation.log"
winesession_start --tray
# The session chooses Linux Qt's platform; the Windows client has only its own.
unset QT_QPA_PLATFORM

dir="$xsession_tmp/会员 客户端"
winesession_program_folder "$built" "$dir"
exe=$(wine_path "$dir/Velquist.exe")
skin="$dir/Skin/default"
# The picture of the client's tray icon.
tray_picture="$here/../../../assets/icons/tray-16.png"
skin_file() { echo "$skin/$(grep -i "^$1=" "$skin/Skin.ini" | cut -d= -f2 | tr -d '\r')"; }

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
panel=""
for _ in $(seq 100); do
    panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n 1)
    [ -n "$panel" ] && break
    sleep 0.2
done
[ -n "$panel" ] || fail "no tray host on the display"
read -r _ panel_top _ _ <<<"$(xsession_geometry "$panel")"

# Every window's creation and change of place or size, in order: the pop-up's slide is read from here
# afterwards, however fast it runs.
stdbuf -oL xev -root -event substructure >"$xsession_tmp/xev.log" 2>&1 &
xsession_track $!

export VELQUIST_STANDIN_NAVIGATION_LOG
VELQUIST_STANDIN_NAVIGATION_LOG=$(wine_path "$scratch/navigation.log")
wine_run "$dir/Velquist.exe" </dev/null >"$scratch/client.out" 2>&1 &
client=$!
xsession_track "$client"

# Visible windows of the client (Wine names their class after the executable).
client_windows() { xdotool search --onlyvisible --classname '^velquist\.exe$' 2>/dev/null; }
shot() { import -window root "$scratch/$1" 2>/dev/null || fail "no screenshot $1"; }

# The data of the Run value "Velquist" under root $1 (HKLM, HKCU), empty when there is none. Wine's reg
# prints in the ANSI code page (936).
run_value() {
    local raw="$xsession_tmp/reg.out" pid
    wine_run reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v Velquist </dev/null >"$raw" 2>&1 &
    pid=$!
    xsession_wait_exit "$pid" 60 || { kill "$pid"; return 2; }
    iconv -f GB18030 -t UTF-8 "$raw" | tr -d '\r' | sed -n 's/^ *Velquist  *REG_SZ  *//p'
}

echo "-- first start: the main window of 980 x 615"
win=$(xsession_wait_window '^Orrinda$' 90) || fail "no main window"
read -r x y w h <<<"$(xsession_geometry "$win")"
[ "$w $h" = "980 615" ] || fail "main window is ${w}x${h}"

echo "-- the skin's pictures are on screen and the first portal page is shown"
# The top bar's tile is the same in every column: a column of the bar away from the other controls must
# match it exactly.
tile=$(skin_file TopBackImage)
tile_h=$(identify -format '%h' "$tile")
convert "$tile" -crop "1x$tile_h+0+0" +repage "$xsession_tmp/tile.png"
top_bar_drawn() {
    import -window root "$xsession_tmp/screen.png" 2>/dev/null &&
        convert "$xsession_tmp/screen.png" -crop "1x$tile_h+$((x + 600))+$y" +repage "$xsession_tmp/column.png" &&
        [ "$(compare -metric AE "$xsession_tmp/column.png" "$xsession_tmp/tile.png" null: 2>&1)" = 0 ]
}
for _ in $(seq 50); do top_bar_drawn && break; sleep 0.2; done
top_bar_drawn || fail "the top bar does not show the skin's $(basename "$tile")"
head -n 1 "$scratch/navigation.log" 2>/dev/null | grep -q '/vlq_client\.php$' ||
    fail "the first page was not the members' page: $(cat "$scratch/navigation.log" 2>&1)"
shot wine-main-window.png

echo "-- the first run wrote config.ini and the Run value"
printf '[CONFIG]\r\nStartup=1\r\n' | cmp -s - "$dir/config.ini" ||
    fail "config.ini after the first run: $(od -c "$dir/config.ini" 2>&1)"
machine=$(run_value HKLM) || fail "reg query did not end"
user=$(run_value HKCU) || fail "reg query did not end"
if [ -n "$machine" ]; then run_key=HKLM run_data=$machine; else run_key=HKCU run_data=$user; fi
[ "$run_data" = "$exe" ] || fail "Run value: HKLM '$machine', HKCU '$user'; expected '$exe'"
echo "   $run_key Run value Velquist = $run_data"

echo "-- the desktop and Start-menu shortcuts point at the program"
desktop_link=""
for folder in Desktop 桌面; do
    [ -f "$winesession_user_dir/$folder/Orrinda.lnk" ] && desktop_link="$winesession_user_dir/$folder/Orrinda.lnk"
done
[ -n "$desktop_link" ] || fail "no Orrinda.lnk on the desktop: $(ls -la "$winesession_user_dir/Desktop/" 2>&1)"
start_link="$winesession_user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Orrinda.lnk"
[ -f "$start_link" ] || fail "no Orrinda.lnk in the Start menu: $(find "$winesession_user_dir" -name '*.lnk')"
for link in "$desktop_link" "$start_link"; do
    fields=$(python3 "$here/lnk_fields.py" "$link" 936) || fail "cannot read $link"
    grep -qxF "target=$exe" <<<"$fields" || fail "$link points elsewhere: $fields"
    grep -qxF "workdir=$(wine_path "$dir")" <<<"$fields" || fail "$link starts elsewhere: $fields"
done

echo "-- the notification pop-up slides up at the bottom right"
# Each creation or change of a window of the pop-up's width: "window x y width height".
popup_frames() {
    grep -oE 'window 0x[0-9a-f]+, \(-?[0-9]+,-?[0-9]+\), width 312, height [0-9]+' "$xsession_tmp/xev.log" |
        sed -E 's/window (0x[0-9a-f]+), \((-?[0-9]+),(-?[0-9]+)\), width ([0-9]+), height ([0-9]+)/\1 \2 \3 \4 \5/'
}
popup=""
for _ in $(seq 600); do
    popup=$(popup_frames | awk '$5 == 232 {print $1; exit}')
    [ -n "$popup" ] && break
    sleep 0.1
done
[ -n "$popup" ] || fail "no notification pop-up of 312 x 232 within a minute: $(popup_frames | tail -n 3)"
popup_frames | awk -v id="$popup" '$1 == id' >"$scratch/popup-frames.txt"
awk -v right="$screen_w" -v strip="$panel_top" -v bottom="$screen_h" '
    { if ($2 + $4 != right) { print "frame " NR " leaves the right edge: " $0; bad = 1 }
      if (NR == 1 && $3 + $5 != strip) { print "the slide starts at bottom " $3 + $5 ", not above the tray at " strip; bad = 1 }
      if (NR > 1 && ($3 > top || $5 < height)) { print "frame " NR " goes down or shrinks: " $0; bad = 1 }
      if (NR > 1 && $3 < top) ups++
      top = $3; height = $5 }
    END { if (ups < 3) { print "the pop-up moved up " ups + 0 " times: it did not slide"; bad = 1 }
          if (height != 232 || top + height > bottom) { print "the slide ends at " top " x " height; bad = 1 }
          exit bad }' "$scratch/popup-frames.txt" || fail "pop-up frames: $(tr '\n' ';' <"$scratch/popup-frames.txt")"
echo "   $(wc -l <"$scratch/popup-frames.txt") frames, from $(head -n 1 "$scratch/popup-frames.txt" | cut -d' ' -f2-) to $(tail -n 1 "$scratch/popup-frames.txt" | cut -d' ' -f2-)"
grep -q '/vlq_client\.php?do=ad$' "$scratch/navigation.log" || fail "the pop-up did not load its page"
sleep 0.5
shot wine-notification.png
# Its close picture sits in its top-right corner.
read -r px py _ _ <<<"$(tail -n 1 "$scratch/popup-frames.txt" | cut -d' ' -f2-)"
xdotool mousemove --sync $((px + 302)) $((py + 12)) sleep 0.2 click 1
popup_visible() { xwininfo -id "$popup" 2>/dev/null | grep -q 'IsViewable'; }
for _ in $(seq 50); do popup_visible || break; sleep 0.1; done
popup_visible && fail "a click on the pop-up's close picture left it open"

echo "-- the client's tray icon is in the tray host and a right click opens the menu"
# Wine's explorer docks the icons of every Windows program (its own among them): the client's is the one
# that shows the client's picture.
icon=""
for _ in $(seq 100); do
    icon=$(winesession_tray_icon "$panel" "$tray_picture") && break
    sleep 0.2
done
[ -n "$icon" ] ||
    fail "no icon in the tray host shows $(basename "$tray_picture"); docked: $(winesession_docked_icons "$panel" | xargs)"
read -r ix iy iw ih <<<"$(xsession_geometry "$icon")"
before=$(client_windows | wc -l)
menu_open() { (($(client_windows | wc -l) > before)); }
# Under Wine the click in the tray host takes the focus from the client, and Qt may learn of it only once
# the menu is open and then closes the menu at once: a hand clicks again, and so does this test, three
# times at most.
for attempt in 1 2 3; do
    xdotool mousemove --sync 5 5 sleep 0.5 mousemove --sync $((ix + iw / 2)) $((iy + ih / 2)) click 3
    for _ in $(seq 50); do menu_open && break; sleep 0.1; done
    menu_open && break
done
menu_open || fail "three right clicks on the tray icon opened no menu"
((attempt == 1)) || echo "   note: the menu opened at the right click number $attempt"
# Off the icon, so that its tooltip goes, and off the menu, so that no item is highlighted.
xdotool mousemove --sync $((screen_w / 2)) $((screen_h / 3)) sleep 1
shot wine-tray-menu.png
xdotool key Escape
for _ in $(seq 50); do (($(client_windows | wc -l) == before)) && break; sleep 0.1; done
(($(client_windows | wc -l) == before)) || fail "Escape left the tray menu open"

echo "-- a drag on the top bar moves the window, the bottom-right corner and the left edge resize it"
read -r x y w h <<<"$(xsession_geometry "$win")"
x0=$x y0=$y
drag $((x + 400)) $((y + 12)) -100 -60
settle 'near $x $((x0 - 100)) && near $y $((y0 - 60))' || fail "window at $x,$y after a drag from $x0,$y0 by -100,-60"
[ "$w $h" = "980 615" ] || fail "moving changed the size to ${w}x${h}"
x0=$x y0=$y
drag $((x + w - 2)) $((y + h - 2)) 150 60
settle 'near $w 1130 && near $h 675' || fail "corner drag outwards gave ${w}x${h}"
drag $((x + w - 2)) $((y + h - 2)) -500 -400
settle '[ "$w $h" = "980 615" ]' || fail "corner drag inwards gave ${w}x${h}, not the design size"
[ "$x $y" = "$x0 $y0" ] || fail "resizing from the corner moved the window from $x0,$y0 to $x,$y"
drag $((x + 2)) $((y + h / 2)) -40 0
settle 'near $x $((x0 - 40)) && near $w 1020' || fail "left edge drag outwards gave $x,$y ${w}x${h}"
[ "$y $h" = "$y0 615" ] || fail "the left edge drag changed the top or the height: $x,$y ${w}x${h}"

# The close button, right of the others at the top right; without a settings file it asks.
click_close() {
    local x y w h
    read -r x y w h <<<"$(xsession_geometry "$win")"
    local cx=$((x + w - 7 - $(identify -format '%w' "$(skin_file CloseImage)") / 2))
    xdotool mousemove --sync "$cx" $((y + 8)) sleep 0.3 mousemove --sync $((cx + 1)) $((y + 8)) click 1
}
# Answers the quit dialog: the option at $1 (hide 40, exit 64), "do not ask again" ticked, then OK.
answer_quit_dialog() {
    local dialog
    dialog=$(xsession_wait_window '您真的要退出吗' 20) || fail "no quit dialog"
    xdotool mousemove --window "$dialog" 98 "$1" click 1 sleep 0.2 mousemove --window "$dialog" 16 108 click 1 \
        sleep 0.2 mousemove --window "$dialog" 168 108 click 1
}

echo "-- the quit dialog remembers 'hide': config.ini gets CloseType=0, the window goes to the tray"
rm "$dir/config.ini"
click_close
answer_quit_dialog 40
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Orrinda$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Orrinda$' >/dev/null 2>&1 && fail "hide left the main window visible"
printf '[Config]\r\nCloseType=0\r\n' | cmp -s - "$dir/config.ini" ||
    fail "config.ini after 'hide' was remembered: $(od -c "$dir/config.ini" 2>&1)"
kill -0 "$client" 2>/dev/null || fail "the client ended when it should have gone to the tray"

echo "-- a second start hands over through the pipe: it ends with 0, the window comes back maximized"
settings=$(md5sum "$dir/config.ini")
wine_run "$dir/Velquist.exe" </dev/null >"$scratch/second.out" 2>&1 &
second=$!
xsession_wait_exit "$second" 30 || { kill "$second"; fail "the second start did not end"; }
((xsession_exit_code == 0)) || fail "the second start ended with $xsession_exit_code"
win=$(xsession_wait_window '^Orrinda$' 10) || fail "the running client did not show its window"
settle '[ "$x $y $w $h" = "0 0 $screen_w $panel_top" ]' ||
    fail "the window is at $x,$y ${w}x${h}, not maximized above the tray host (0,0 ${screen_w}x$panel_top)"
[ "$(md5sum "$dir/config.ini")" = "$settings" ] || fail "the second start changed config.ini"
[ "$(xdotool search --onlyvisible --name '^Orrinda$' | wc -l)" = 1 ] || fail "a second main window opened"

echo "-- the quit dialog remembers 'exit': config.ini gets CloseType=1, the client ends with 0"
rm "$dir/config.ini"
click_close
answer_quit_dialog 64
xsession_wait_exit "$client" 30 || fail "exit chosen in the quit dialog did not end the client"
((xsession_exit_code == 0)) || fail "the client ended with $xsession_exit_code"
printf '[Config]\r\nCloseType=1\r\n' | cmp -s - "$dir/config.ini" ||
    fail "config.ini after 'exit' was remembered: $(od -c "$dir/config.ini" 2>&1)"
for _ in $(seq 50); do winesession_tray_icon "$panel" "$tray_picture" >/dev/null || break; sleep 0.1; done
winesession_tray_icon "$panel" "$tray_picture" >/dev/null && fail "the client's tray icon stayed in the tray host"
echo "client under Wine e2e: all passed"
