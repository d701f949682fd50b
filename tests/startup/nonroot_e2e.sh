#!/usr/bin/env bash
# The client installed in a folder its user may not write to, started by a user who is not root (user
# nobody, with a home of its own): the autostart entry goes where that user's session starts it, the
# settings go to the user's own copy, the second start is no first run, and the quit dialog's choice is
# remembered.
#   nonroot_e2e.sh <program folder of the build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1
xsession_start --tray
chmod 755 "$xsession_tmp"

prog="$xsession_tmp/opt/velquist"
xsession_program_folder "$built" "$prog"
chmod -R a-w,a+rX "$prog"
machine="$XDG_CONFIG_DIRS/autostart"
mkdir -p "$machine"

home="$xsession_tmp/nobody"
mkdir -p "$home/.config" "$home/runtime"
chmod 700 "$home/runtime"
chown -R 65534:65534 "$home"
user_config="$home/.config/Velquist/config.ini"
user_entry="$home/.config/autostart/Velquist.desktop"

as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_DIRS="$XDG_CONFIG_DIRS" \
        DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" "$@"
}
main_window() { xsession_wait_window '^Orrinda$' "${1:-60}"; }
click_close() {
    local win=$1 x y w h
    read -r x y w h <<<"$(xsession_geometry "$win")"
    local cx=$((x + w - 7 - $(identify -format '%w' "$prog/Skin/default/close.png") / 2))
    xdotool mousemove --sync "$cx" $((y + 8)) sleep 0.3 mousemove --sync $((cx + 1)) $((y + 8)) click 1
}

echo "-- first start: autostart for this user, settings in the user's own copy"
as_nobody "$prog/Velquist" &
pid=$!
win=$(main_window) || fail "no main window for a user who is not root"
[ ! -e "$prog/config.ini" ] || fail "config.ini appeared in the read-only program folder"
printf '[CONFIG]\r\nStartup=1\r\n' | cmp -s - "$user_config" || fail "per-user config.ini: $(od -c "$user_config" 2>&1)"
[ -f "$user_entry" ] || fail "no autostart entry in the user's autostart folder"
[ -z "$(ls -A "$machine")" ] || fail "something appeared in the machine-wide autostart folder"
exec_line=$(sed -n 's/^Exec=//p' "$user_entry")
[ -n "$exec_line" ] || fail "the autostart entry has no Exec line"
kill -TERM "$pid"
xsession_wait_exit "$pid" 20 || fail "client did not end"

echo "-- the autostart entry's Exec line starts the client, and that second start is no first run"
before=$(md5sum "$user_config")
rm -f "$user_entry"
as_nobody sh -c "exec $exec_line" &
pid=$!
win=$(main_window) || fail "the Exec line '$exec_line' started no client"
[ "$(md5sum "$user_config")" = "$before" ] || fail "the second start rewrote the settings"
[ ! -e "$user_entry" ] || fail "the second start wrote the autostart entry again (a first run)"

echo "-- the quit dialog's choice is remembered"
# Without a settings file the close button asks; exit, and do not ask again.
rm -f "$user_config"
sleep 1
click_close "$win"
dialog=$(xsession_wait_window '您真的要退出吗' 20) || fail "no quit dialog"
xdotool mousemove --window "$dialog" 98 64 click 1 sleep 0.2 mousemove --window "$dialog" 16 108 click 1 \
    sleep 0.2 mousemove --window "$dialog" 168 108 click 1
xsession_wait_exit "$pid" 20 || fail "exit chosen in the quit dialog did not end the client"
grep -q '^CloseType=1' "$user_config" || fail "CloseType not remembered: $(cat "$user_config" 2>&1)"
as_nobody "$prog/Velquist" &
pid=$!
win=$(main_window) || fail "no main window on the third start"
sleep 1
click_close "$win"
xsession_wait_exit "$pid" 20 || fail "the remembered choice did not end the client"
((xsession_exit_code == 0)) || fail "client ended with $xsession_exit_code"
[ ! -e "$prog/config.ini" ] || fail "config.ini appeared in the read-only program folder"
echo "non-root e2e: all passed"
