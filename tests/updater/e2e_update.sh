#!/bin/bash
# The real updater end to end on a private X display: a copy of the program folder with a running client,
# the update channel served on the portal's address, Enter on the welcome page and on the offer. The
# client is stopped, its files are replaced, the finish page shows, and Finish starts the replaced client.
# SERVER is "portal" (the demo portal), "nginx" or "nginx-gzip" (nginx with gzip on for every type). With
# nginx, an updater killed (-9) during its download comes first: the old install stays whole, and the next
# run of that release asks nginx only for the rest of the file (Range, If-Range).
# In a build with an update key, VQ_E2E_SIGNING_KEY names the matching private key file: the channel is
# signed, and first a file changed after signing must be refused with the client left running.
#   e2e_update.sh PROGRAM_DIR CHANNEL_DIR CHANNEL_SERVER TOOLS_DIR FAKE_CLIENT OUT_DIR PORTAL_BASE [SERVER]
set -u
# The updater stops every process named Velquist that it sees: run in a process namespace of our own where
# possible, so that no other client of the machine is touched and none of them is taken for ours.
if [ -z "${VQ_E2E_ISOLATED:-}" ] && unshare --pid --fork --mount-proc true 2>/dev/null; then
    VQ_E2E_ISOLATED=1 exec unshare --pid --fork --mount-proc bash "$0" "$@"
fi
program_dir=$1 channel_dir=$2 channel_server=$3 tools_dir=$4 fake_client=$5 out_dir=$6 portal_base=$7
server=${8:-portal}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/xsession.sh
source "$here/../lib/xsession.sh"

need() { command -v "$1" >/dev/null || PATH="$PATH:/usr/sbin" command -v "$1" >/dev/null ||
    fail "$1 is missing: install the Debian package $2 (scripts/install-deps does)"; }
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xprop x11-utils
need curl curl
case "$server" in
    nginx | nginx-gzip) need nginx nginx-light ;;
esac
[ -x "$program_dir/update" ] || fail "no updater in $program_dir"
port=${portal_base##*:}
port=${port%%/*}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, the portal address this build was configured with"
fi
if [ -z "${VQ_E2E_ISOLATED:-}" ] && pgrep -x Velquist >/dev/null; then
    fail "a client named Velquist already runs on this machine and no process namespace is to be had; the updater would stop it"
fi

xsession_start || fail "no X session"

# A window the window manager has minimized: iconic, and hidden in its _NET_WM_STATE.
window_minimized() {
    local state
    state=$(xprop -id "$1" WM_STATE _NET_WM_STATE 2>/dev/null)
    grep -q 'window state: Iconic' <<<"$state" && grep -q '_NET_WM_STATE_HIDDEN' <<<"$state"
}
# A window shown again: normal, not hidden, and mapped.
window_restored() {
    local state
    state=$(xprop -id "$1" WM_STATE _NET_WM_STATE 2>/dev/null)
    grep -q 'window state: Normal' <<<"$state" && ! grep -q '_NET_WM_STATE_HIDDEN' <<<"$state" &&
        xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}
work="$xsession_tmp/work"
mkdir -p "$work"

# The program folder: the built one. Its client is the real one when it is built (VQ_E2E_REAL_CLIENT=0
# asks for the stand-in), otherwise a stand-in that runs until it is stopped.
cp -a "$program_dir" "$work/program"
prog="$work/program"
rm -f "$prog/client.pid"
client_source="$fake_client"
if [ "${VQ_E2E_REAL_CLIENT:-1}" = 1 ] && [ -x "$program_dir/Velquist" ]; then
    client_source="$program_dir/Velquist"
    # As root the client turns the engine's sandbox off itself, quietly; QTWEBENGINE_DISABLE_SANDBOX would
    # announce itself on the console the updater hands the restarted client.
    export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
fi
rm -f "$prog/Velquist"
cp "$client_source" "$prog/Velquist"

# The channel: the demo channel's list format, with a client that differs from the installed one.
chan="$work/channel"
mkdir -p "$chan/Skin/default"
cp "$client_source" "$chan/Velquist"
printf 'replaced by the update' >>"$chan/Velquist"
{ cat "$prog/Skin/default/Skin.ini"; printf '\r\n; updated\r\n'; } >"$chan/Skin/default/Skin.ini"
# (Above any installed version: signed, a lower one would be refused as a downgrade.)
printf '9999.9.9.9\r\nVelquist\r\nSkin\\default\\Skin.ini' >"$chan/Velquist_ver.ini"
signing_key=${VQ_E2E_SIGNING_KEY:-}
if [ "${VQ_E2E_SIGNED:-0}" = 1 ] && [ -z "$signing_key" ]; then
    fail "this build has an update key: give VELQUIST_DEMO_SIGNING_KEY the matching private key file"
fi
sign_channel() {
    [ -z "$signing_key" ] && return 0
    "$tools_dir/velquist-channel" sign --key "$signing_key" "$chan" >/dev/null || fail "velquist-channel could not sign the channel"
}
if [ -n "$signing_key" ]; then
    [ -f "$signing_key" ] || fail "no signing key at $signing_key"
    [ -x "$tools_dir/velquist-channel" ] || fail "no velquist-channel in $tools_dir"
fi
sign_channel
[ -f "$channel_dir/Velquist_ver.ini" ] || echo "note: no demo channel at $channel_dir" >&2

if [ "$server" = nginx ] || [ "$server" = nginx-gzip ]; then
    gzip=off
    [ "$server" = nginx-gzip ] && gzip=on
    user=""
    [ "$(id -u)" = 0 ] && user="user root;"
    sed -e "s|@USER@|$user|" -e "s|@WORK@|$work|g" -e "s|@PORT@|$port|" -e "s|@ROOT@|$chan|" -e "s|@GZIP@|$gzip|" \
        "$here/nginx.conf.in" >"$work/nginx.conf"
    # Connections an earlier server on the port closed itself linger a minute (TIME-WAIT), and nginx will
    # not bind the port while they do.
    port_quiet() { [ -z "$(ss -Htan "( sport = :$port )" 2>/dev/null)" ]; }
    wait_until 90 port_quiet || fail "connections on port $port never closed: $(ss -Htan "( sport = :$port )")"
    PATH="$PATH:/usr/sbin" timeout 170 nginx -p "$work" -c "$work/nginx.conf" >"$work/portal.log" 2>&1 &
elif [ -x "$tools_dir/velquist-portal" ]; then
    "$tools_dir/velquist-portal" --port "$port" --update-root "$chan" --quit-after 170 >"$work/portal.log" 2>&1 &
else
    "$channel_server" "$port" "$chan" >"$work/portal.log" 2>&1 &
fi
xsession_track $!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { cat "$work/portal.log" "$work"/nginx-error.log >&2; fail "the $server server did not start"; }
list_url="http://127.0.0.1:$port/soft/Velquist/Velquist_ver.ini"
if [ "$server" = nginx-gzip ]; then
    # The server really compresses for clients that ask for it; the updater asks for the body as stored.
    curl -s -o /dev/null -D - -H 'Accept-Encoding: gzip' "http://127.0.0.1:$port/soft/Velquist/Velquist" |
        grep -qi '^content-encoding: *gzip' || fail "nginx does not compress: the gzip run would prove nothing"
fi

if [ "$server" != portal ]; then
    # An updater killed during its download: a file that nginx sends slowly is cut off by -9.
    cp -a "$prog" "$work/before"
    # (At nginx's 1 MB/s, long enough for the steps below on a loaded machine as well.)
    head -c $((32 * 1024 * 1024)) /dev/urandom >"$chan/big.bin"
    cp "$chan/Velquist_ver.ini" "$work/list.saved"
    printf '9999.9.9.9\r\nbig.bin' >"$chan/Velquist_ver.ini"
    sign_channel
    # Two updaters started together (a double click on the menu item): one window; the later start
    # ends with 0 and leaves the first alone.
    "$prog/update" >"$work/killed.log" 2>&1 &
    first=$!
    "$prog/update" >"$work/together.log" 2>&1 &
    together=$!
    xsession_track "$first"
    xsession_track "$together"
    win=$(xsession_wait_window "Velquist 升级更新" 30) || fail "the wizard did not open"
    for _ in $(seq 150); do
        kill -0 "$first" 2>/dev/null && kill -0 "$together" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$together" 2>/dev/null; then
        ended=$together killed_pid=$first
    elif ! kill -0 "$first" 2>/dev/null; then
        ended=$first killed_pid=$together
    else
        fail "two updaters for one program folder both kept running"
    fi
    wait "$ended"
    ended_code=$?
    [ "$ended_code" = 0 ] || fail "the updater started second ended with $ended_code"
    sleep 1
    [ "$(xdotool search --onlyvisible --name '^Velquist 升级更新$' | wc -l)" = 1 ] ||
        fail "two updaters for one program folder showed two windows"
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool key --window "$win" Return
    sleep 1
    xdotool key --window "$win" Return
    # The file is written unnamed until it is complete: the staging folder shows that the download runs.
    for _ in $(seq 100); do
        [ -d "$prog/.update-staging/files" ] && break
        sleep 0.05
    done
    sleep 1
    # A later start while the first downloads: it brings the first's window to the front, minimized as it
    # is, and ends without touching the staging folder. (The window manager, slow under load, is waited for
    # by the window's state rather than by the focus, which it may keep where it was.)
    xdotool windowminimize "$win"
    wait_until 60 window_minimized "$win" ||
        fail "the window manager did not minimize the updater's window: $(xprop -id "$win" WM_STATE _NET_WM_STATE)"
    staged=$(find "$prog/.update-staging" -printf '%P %y %s\n' | sort)
    "$prog/update" >"$work/later.log" 2>&1 &
    later=$!
    xsession_track "$later"
    xsession_wait_exit "$later" 20 || fail "an updater started during a download kept running"
    [ "$xsession_exit_code" = 0 ] || fail "an updater started during a download ended with $xsession_exit_code"
    [ "$(find "$prog/.update-staging" -printf '%P %y %s\n' | sort)" = "$staged" ] ||
        fail "the updater started second touched the staging folder"
    kill -0 "$killed_pid" 2>/dev/null || fail "the first updater ended when a second was started"
    wait_until 60 window_restored "$win" ||
        fail "a second start left the running updater's window minimized: $(xprop -id "$win" WM_STATE _NET_WM_STATE)"
    # An updater for another program folder is not affected: it opens a window of its own.
    cp -a "$work/before" "$work/other"
    "$work/other/update" >"$work/other.log" 2>&1 &
    other=$!
    xsession_track "$other"
    for _ in $(seq 150); do
        [ "$(xdotool search --onlyvisible --name '^Velquist 升级更新$' | wc -l)" = 2 ] && break
        sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --name '^Velquist 升级更新$' | wc -l)" = 2 ] ||
        fail "an updater for another program folder did not open its window"
    kill "$other" 2>/dev/null
    wait "$other" 2>/dev/null
    rm -rf "$work/other"
    echo "one updater per program folder: a second start brought the first forward and left its download alone"
    kill -9 "$killed_pid"
    wait "$killed_pid" 2>/dev/null
    [ -d "$prog/.update-staging/files" ] || fail "the download had not begun when the updater was killed"
    diff -r --exclude=.update-staging "$work/before" "$prog" >&2 || fail "a killed download changed the installed files"
    # What arrived stays, with what the next run needs to ask for the rest, and the next run asks for it.
    partial="$prog/.update-staging/files/big.bin.partial"
    [ -s "$partial" ] && [ -s "$partial-info" ] || fail "the killed download left nothing to resume"
    arrived=$(stat -c %s "$partial")
    "$prog/update" >"$work/resumed.log" 2>&1 &
    resumed=$!
    xsession_track "$resumed"
    xsession_accept_update >/dev/null || fail "the wizard did not open for the next run"
    # The file grows on from what arrived, never starting again (nginx logs a request only once it ends, so
    # the run is stopped first, long before its rest has come).
    for _ in $(seq 300); do
        size=$(stat -c %s "$partial" 2>/dev/null || echo 0)
        ((size >= arrived)) || fail "the next run started the file again ($size bytes after $arrived)"
        ((size >= arrived + 1024 * 1024)) && break
        sleep 0.1
    done
    ((size >= arrived + 1024 * 1024)) || fail "the next run did not go on with the file"
    kill -9 "$resumed"
    wait "$resumed" 2>/dev/null
    asked_rest() { grep -q "^GET /soft/Velquist/big.bin HTTP/1.1 206 [0-9]* \"bytes=$arrived-\" \"[^\"]\+\"\$" "$work/nginx-access.log"; }
    wait_until 20 asked_rest || { cat "$work/nginx-access.log" >&2; fail "the next run did not ask nginx for the rest after byte $arrived"; }
    diff -r --exclude=.update-staging "$work/before" "$prog" >&2 || fail "a killed download changed the installed files"
    echo "a killed download was resumed by the next run from byte $arrived"
    cp "$work/list.saved" "$chan/Velquist_ver.ini"
    rm -f "$chan/big.bin"
    sign_channel
fi

if [ -n "$signing_key" ]; then
    # A file changed after signing: the download stops at it, the client keeps running, nothing changes.
    # (What a killed run left is cleared at start.)
    cp -a "$prog" "$work/before-forged"
    rm -rf "$work/before-forged/.update-staging"
    cp "$chan/Skin/default/Skin.ini" "$work/skin.saved"
    printf '; forged\r\n' >>"$chan/Skin/default/Skin.ini"
    # The stand-in under the client's name, outside the program folder (the real client writes there).
    mkdir -p "$work/standin"
    cp "$fake_client" "$work/standin/Velquist"
    "$work/standin/Velquist" >"$work/client-forged.log" 2>&1 &
    forged_client=$!
    xsession_track "$forged_client"
    # Its log says why: the file, not anything before it.
    QT_LOGGING_RULES="velquist.update.info=true" "$prog/update" >"$work/update-forged.log" 2>&1 &
    forged_update=$!
    xsession_track "$forged_update"
    xsession_accept_update >/dev/null || fail "the wizard did not open"
    sleep 3
    import -window root "$out_dir/update-signed-refused.png" 2>/dev/null || echo "note: no screenshot" >&2
    kill -0 "$forged_client" 2>/dev/null || fail "a refused signed download stopped the client"
    diff -r "$work/before-forged" "$prog" >&2 || fail "a refused signed download changed the program folder"
    grep -q '^velquist.update: .*Skin/default/Skin.ini' \
        "$work/update-forged.log" || { cat "$work/update-forged.log" >&2; fail "the forged file was not what was refused"; }
    [ "$(wc -l <"$work/update-forged.log")" = 1 ] || { cat "$work/update-forged.log" >&2; fail "the updater printed something"; }
    kill "$forged_update" "$forged_client" 2>/dev/null
    wait "$forged_update" "$forged_client" 2>/dev/null
    cp "$work/skin.saved" "$chan/Skin/default/Skin.ini"
    echo "signed: a file changed after signing was refused, the client kept running"
fi

"$prog/Velquist" >"$work/client.log" 2>&1 &
client_pid=$!
xsession_track "$client_pid"

"$prog/update" >"$work/update.log" 2>&1 &
update_pid=$!
xsession_track "$update_pid"
win=$(xsession_wait_window "Velquist 升级更新" 30) || fail "the wizard did not open"
# The run after a killed one clears what that left before anything else, but for partial downloads.
left=$(find "$prog/.update-staging" -type f ! -name '*.partial' ! -name '*.partial-info' ! -path '*/.update-staging/release' 2>/dev/null)
[ -n "$left" ] && fail "the start did not clear what the killed run left: $left"
# The frame counts only when plausible: the wizard's client area fits inside its outer size.
read -r _ _ width height < <(xsession_geometry "$win")
{ [ "$width" -le 489 ] && [ "$height" -le 320 ] && [ "$width" -ge 400 ]; } ||
    fail "the wizard opened at ${width}x$height"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key --window "$win" Return
sleep 2
shot() {
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    sleep 0.3
    import -window root "$out_dir/$1" 2>/dev/null || echo "note: no screenshot $1" >&2
}
shot update-offer.png
xdotool key --window "$win" Return

for _ in $(seq 100); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$client_pid" 2>/dev/null && fail "the running client was not stopped"
# The commit replaces the files one after another and removes its staging folder last.
wait_until 20 cmp -s "$prog/Velquist" "$chan/Velquist" || fail "the client was not replaced"
wait_until 5 cmp -s "$prog/Skin/default/Skin.ini" "$chan/Skin/default/Skin.ini" || fail "Skin.ini was not replaced"
[ -x "$prog/Velquist" ] || fail "the replaced client lost its execute permission"
wait_until 10 eval '[ ! -e "$prog/.update-staging" ]' || fail "the staging folder was left behind"
sleep 1
shot update-finish.png

# Finish has the focus on the finish page.
xdotool key --window "$win" space
xsession_wait_exit "$update_pid" 20 || fail "the updater did not end at Finish"
if [ "$client_source" = "$fake_client" ]; then
    for _ in $(seq 100); do [ "$(wc -l <"$prog/client.pid")" -ge 2 ] && break; sleep 0.1; done
    new_pid=$(sed -n 2p "$prog/client.pid")
else
    wait_until 10 pgrep -x Velquist >/dev/null
    new_pid=$(pgrep -x Velquist | head -n 1)
fi
[ -n "$new_pid" ] || fail "Finish did not start the client"
xsession_track "$new_pid"
[ "$new_pid" != "$client_pid" ] || fail "no new client process"
cmp -s "/proc/$new_pid/exe" "$chan/Velquist" || fail "the started client is not the replaced file"
kill "$new_pid"
# Nothing of the updater's own may reach the terminal (the client's and Qt's platform notes aside).
[ -s "$work/update.log" ] && { cat "$work/update.log" >&2; fail "the updater printed something"; }
echo "PASS: client ($(basename "$client_source")) $client_pid stopped, files replaced, client started again as $new_pid"
