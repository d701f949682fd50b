#!/usr/bin/env bash
# The client's scheduled update check end to end, on a private X display with a tray host, against the demo
# portal (on a free port) serving a newer version: the client (its first check shortened to 3 seconds, the
# test's stand-in of the client's entry procedure pointed at that port) announces it in a
# notification at its tray icon, a click on the notification starts the updater, whose window opens; the
# version is stored, and after a restart of the client the same version is not announced again; a newer
# one, served by nginx with gzip on, is announced and stored again.
#   e2e_update_notice.sh PROGRAM_DIR TEST_CLIENT TOOLS_DIR OUT_DIR
# In a build with an update key, VQ_E2E_SIGNING_KEY names the matching private key file: the channel is
# signed with it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1 test_client=$2 tools_dir=$3 out_dir=$4
version=2026.12.0.9

xsession_require import:imagemagick
[ -x "$tools_dir/velquist-portal" ] || fail "no demo portal in $tools_dir"
[ -x "$built/update" ] || fail "no updater in $built"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

xsession_start --tray || fail "no X session"
mkdir -p "$XDG_CONFIG_DIRS/autostart" "$out_dir"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
export QT_LOGGING_RULES="velquist.update.info=true"

# The program folder: the test client under the client's name, the real updater and the skin.
dir="$xsession_tmp/会员 客户端"
xsession_program_folder "$built" "$dir"
cp "$test_client" "$dir/Velquist"
cp "$built/update" "$dir/update"

# The channel: a newer version of the client.
chan="$xsession_tmp/channel"
mkdir -p "$chan"
cp "$test_client" "$chan/Velquist"
printf '%s\r\nVelquist' "$version" >"$chan/Velquist_ver.ini"
if [ -n "${VQ_E2E_SIGNING_KEY:-}" ]; then
    [ -f "$VQ_E2E_SIGNING_KEY" ] || fail "no signing key at $VQ_E2E_SIGNING_KEY"
    "$tools_dir/velquist-channel" sign --key "$VQ_E2E_SIGNING_KEY" "$chan" >/dev/null || fail "velquist-channel could not sign the channel"
fi
"$tools_dir/velquist-portal" --port "$port" --update-root "$chan" --quit-after 200 >"$xsession_tmp/portal.log" 2>&1 &
xsession_track $!
xsession_wait_port "$port" || { cat "$xsession_tmp/portal.log" >&2; fail "the demo portal did not start"; }

# Starts the client; its log goes to $1.
start_client() {
    "$dir/Velquist" "http://127.0.0.1:$port" >"$1" 2>&1 &
    pid=$!
    xsession_track "$pid"
}


# Visible windows of the client that are neither its main window nor its tray icon.
other_windows() {
    local id w h
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$id" = "$main" ] && continue
        read -r _ _ w h <<<"$(xsession_geometry "$id")"
        [ "$w" = 22 ] && [ "$h" = 22 ] && continue
        echo "$id"
    done
}

echo "-- a new version on the portal: the client announces it at its tray icon"
log1="$xsession_tmp/client1.log"
start_client "$log1"
main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
xsession_wait_log "announcing version \"$version\"" 40 "$log1" || { cat "$log1" >&2; fail "the client announced nothing"; }
balloon=""
for _ in $(seq 50); do
    balloon=$(other_windows | head -n 1)
    [ -n "$balloon" ] && break
    sleep 0.1
done
[ -n "$balloon" ] || fail "no notification window near the tray icon"
sleep 0.5
import -window root "$out_dir/update_notice_e2e.png"
grep -q "^NotifiedVersion=$version" "$dir/config.ini" || fail "the announced version was not stored: $(cat "$dir/config.ini")"

echo "-- a click on the notification starts the updater"
read -r bx by bw bh <<<"$(xsession_geometry "$balloon")"
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
wizard=$(xsession_wait_window '^Velquist 升级更新$' 30) || fail "the updater's window did not open"
updater_pid=$(xdotool getwindowpid "$wizard" 2>/dev/null)
[ -n "$updater_pid" ] && kill "$updater_pid" 2>/dev/null

echo "-- after a restart the same version is not announced again"
kill "$pid"
xsession_wait_exit "$pid" 20 || fail "the client did not end on SIGTERM"
log2="$xsession_tmp/client2.log"
start_client "$log2"
main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window after the restart"
xsession_wait_log "version \"$version\" was announced before" 40 "$log2" || { cat "$log2" >&2; fail "the second check did not end as expected"; }
grep -q "announcing version" "$log2" && fail "the same version was announced again"
[ -z "$(other_windows)" ] || fail "a window other than the main window opened after the restart"
kill "$pid"
xsession_wait_exit "$pid" 20 || fail "the client did not end on SIGTERM"

echo "-- a newer version, from nginx with gzip on: announced again"
newer=2026.12.0.10
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '%s\r\nVelquist' "$newer" >"$chan/Velquist_ver.ini"
if [ -n "${VQ_E2E_SIGNING_KEY:-}" ]; then
    "$tools_dir/velquist-channel" sign --key "$VQ_E2E_SIGNING_KEY" "$chan" >/dev/null || fail "velquist-channel could not sign the channel"
fi
work="$xsession_tmp/nginx"
mkdir -p "$work"
user=""
[ "$(id -u)" = 0 ] && user="user root;"
sed -e "s|@USER@|$user|" -e "s|@WORK@|$work|g" -e "s|@PORT@|$nginx_port|" -e "s|@ROOT@|$chan|" -e "s|@GZIP@|on|" \
    "$here/../updater/nginx.conf.in" >"$work/nginx.conf"
PATH="$PATH:/usr/sbin" command -v nginx >/dev/null || fail "nginx is missing: install the Debian package nginx-light"
PATH="$PATH:/usr/sbin" timeout 120 nginx -p "$work" -c "$work/nginx.conf" >"$work/nginx.log" 2>&1 &
xsession_track $!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break
    sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null || { cat "$work/nginx.log" "$work/nginx-error.log" >&2; fail "nginx did not start"; }
log3="$xsession_tmp/client3.log"
"$dir/Velquist" "http://127.0.0.1:$nginx_port" >"$log3" 2>&1 &
pid=$!
xsession_track "$pid"
main=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window against nginx"
xsession_wait_log "announcing version \"$newer\"" 40 "$log3" || { cat "$log3" >&2; fail "the newer version from nginx was not announced"; }
grep -q "^NotifiedVersion=$newer" "$dir/config.ini" || fail "the newer version was not stored: $(cat "$dir/config.ini")"
grep -q 'GET /soft/Velquist/Velquist_ver.ini' "$work/nginx-access.log" || fail "nginx saw no request for the list"
kill "$pid"
xsession_wait_exit "$pid" 20 || fail "the client did not end on SIGTERM"
echo "shell update notice e2e: all passed"
