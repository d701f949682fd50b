#!/usr/bin/env bash
# The per-user install for real, in a temporary home on a private X display with a tray host: installed
# from this build's program folder by scripts/install-user, started from its menu entry's Exec line
# against the demo portal, updated by its own updater from the portal's update channel (the client is
# stopped, replaced and started again from the install), reinstalled over itself keeping its settings,
# then uninstalled while it runs: the home is as before, bar the settings and browser profile, which
# --uninstall --purge removes too.
# In a build with an update key, VQ_E2E_SIGNING_KEY names the matching private key file.
#   install_user_e2e.sh SOURCE_DIR PROGRAM_DIR CHANNEL_DIR TOOLS_DIR OUT_DIR PORTAL_BASE
set -uo pipefail
# The updater stops every process named Velquist that it sees: run in a process namespace of our own where
# possible, so that no other client of the machine is touched.
if [ -z "${VQ_E2E_ISOLATED:-}" ] && unshare --pid --fork --mount-proc true 2>/dev/null; then
    VQ_E2E_ISOLATED=1 exec unshare --pid --fork --mount-proc bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../lib/xsession.sh"
source_dir=$1 built=$2 demo_channel=$3 tools=$4 out=$5 portal_base=$6
install_user="$source_dir/scripts/install-user"

[ -x "$built/Velquist" ] && [ -x "$built/update" ] || fail "no programs in $built"
port=${portal_base##*:}
port=${port%%/*}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, the portal address this build was configured with"
fi
if [ -z "${VQ_E2E_ISOLATED:-}" ] && pgrep -x Velquist >/dev/null; then
    fail "a client named Velquist already runs on this machine and no process namespace is to be had; the updater would stop it"
fi

xsession_start --tray || fail "no X session"
mkdir -p "$out" "$HOME/Desktop" "$XDG_CONFIG_DIRS/autostart"
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
work=$(mktemp -d)
trap 'xsession_cleanup; rm -rf "$work"' EXIT
# What belongs to someone else stays: another program's menu entry and icon.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/icons/hicolor/48x48/apps"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$XDG_DATA_HOME/applications/other.desktop"
cp "$built/Velquist.png" "$XDG_DATA_HOME/icons/hicolor/48x48/apps/other.png"

prog="$XDG_DATA_HOME/velquist"
menu="$XDG_DATA_HOME/applications/Orrinda.desktop"
# The user's folders, by name and content; the window manager's and Qt's own caches are theirs.
snapshot() {
    (cd "$xsession_tmp" && find home config data etc-xdg \
        \( -path home/.cache/openbox -o -path 'home/.cache/qtshadercache-*' \) -prune -o -printf '%y %p\n' |
        sort | while read -r type path; do
            if [ "$type" = f ]; then echo "$type $path $(md5sum <"$path" | cut -c1-32)"; else echo "$type $path"; fi
        done)
}
snapshot >"$work/before"

echo "-- installed from the build's program folder"
"$install_user" "$built" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install-user failed"; }
for part in Velquist update Velquist.png Skin/default/Skin.ini; do
    cmp -s "$built/$part" "$prog/$part" || fail "$prog/$part is not the build's"
done
[ -e "$prog/config.ini" ] && fail "install-user carried a settings file into the install"
for size in 16 32 48 64 128 256; do
    [ -f "$XDG_DATA_HOME/icons/hicolor/${size}x$size/apps/velquist.png" ] || fail "no ${size}x$size icon"
done
exec_line=$(sed -n 's/^Exec=//p' "$menu")
[ "$exec_line" = "\"$prog/Velquist\"" ] || fail "the menu entry's Exec line is '$exec_line'"

# The channel: the demo channel's list, with a client that differs from the installed one.
chan="$work/channel"
cp -a "$demo_channel" "$chan"
# The indexes describe the demo release, not the changed client: the test channel lists files only.
rm -f "$chan"/Velquist_ver.manifest* "$chan"/Velquist_ver.files* "$chan"/Velquist_ver.patches*
printf 'replaced by the update' >>"$chan/Velquist"
if [ "${VQ_E2E_SIGNED:-0}" = 1 ] && [ -z "${VQ_E2E_SIGNING_KEY:-}" ]; then
    fail "this build has an update key: give VELQUIST_DEMO_SIGNING_KEY the matching private key file"
fi
if [ -n "${VQ_E2E_SIGNING_KEY:-}" ]; then
    "$tools/velquist-channel" sign --key "$VQ_E2E_SIGNING_KEY" "$chan" >/dev/null || fail "velquist-channel could not sign the channel"
fi
"$tools/velquist-portal" --port "$port" --update-root "$chan" --quit-after 250 >"$work/portal.log" 2>&1 &
xsession_track $!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

loads() { grep -c '^POST /loaded/' "$work/portal.log"; }
# True while process $1 runs (an ended one not yet reaped does not count).
alive() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
# Waits for the main window, the tray icon and a portal page's load beacon beyond the $1 seen so far.
expect_running_client() {
    xsession_wait_window '^Orrinda$' 90 >/dev/null || fail "$2: no main window"
    local panel icon=""
    for _ in $(seq 300); do
        # The tray host's panel is looked for each time: it may still be coming up.
        panel=$(xdotool search --classname panel 2>/dev/null | head -n 1)
        [ -n "$panel" ] && xwininfo -id "$panel" -tree 2>/dev/null | grep -q '"Velquist"' && icon=yes && break
        sleep 0.2
    done
    [ -n "$icon" ] || fail "$2: no tray icon in the tray host"
    for _ in $(seq 150); do
        (($(loads) > $1)) && return 0
        sleep 0.2
    done
    fail "$2: the portal page did not load"
}

echo "-- started from the menu entry's Exec line"
sh -c "exec $exec_line" >"$work/client.log" 2>&1 &
client=$!
xsession_track "$client"
expect_running_client 0 "the installed client"
[ "$(readlink "/proc/$client/exe")" = "$prog/Velquist" ] || fail "the Exec line started $(readlink "/proc/$client/exe")"
sleep 1
import -window root "$out/install-user-client.png" 2>/dev/null || echo "note: no screenshot" >&2
[ -f "$prog/config.ini" ] || fail "the client kept no settings in its program folder"

echo "-- the installed updater updates the install from the portal's channel"
"$prog/update" >"$work/update.log" 2>&1 &
updater=$!
xsession_track "$updater"
win=$(xsession_accept_update) || fail "the wizard did not open"
xsession_wait_exit "$client" 20 || fail "the updater did not stop the running client"
for _ in $(seq 200); do cmp -s "$prog/Velquist" "$chan/Velquist" && break; sleep 0.1; done
cmp -s "$prog/Velquist" "$chan/Velquist" || fail "the installed client was not replaced"
for _ in $(seq 100); do [ -e "$prog/.update-staging" ] || break; sleep 0.1; done
[ -e "$prog/.update-staging" ] && fail "the staging folder was left behind"
sleep 1
seen=$(loads)
xdotool key --window "$win" space
xsession_wait_exit "$updater" 20 || fail "the updater did not end at Finish"
wait_until 10 pgrep -x Velquist >/dev/null || fail "Finish did not start the client"
client=$(pgrep -x Velquist | head -n 1)
xsession_track "$client"
cmp -s "/proc/$client/exe" "$chan/Velquist" || fail "the started client is not the updated one"
expect_running_client "$seen" "the updated client"

echo "-- installed again over itself while the client runs: ended, replaced, settings kept"
cp "$prog/config.ini" "$work/config.saved"
"$install_user" "$built" >"$work/reinstall.log" 2>&1 || { cat "$work/reinstall.log" >&2; fail "install-user over the install failed"; }
alive "$client" && fail "the reinstall left the running client running"
cmp -s "$built/Velquist" "$prog/Velquist" || fail "the reinstall did not put the build's client back"
cmp -s "$work/config.saved" "$prog/config.ini" || fail "the reinstall lost the settings"

echo "-- uninstalled while the client runs: ended, and nothing but its settings left"
sh -c "exec $exec_line" >"$work/client2.log" 2>&1 &
client=$!
xsession_track "$client"
expect_running_client "$(loads)" "the reinstalled client"
"$install_user" --uninstall >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log" >&2; fail "--uninstall failed"; }
alive "$client" && fail "--uninstall left the client running"
snapshot >"$work/after"
# Kept: the settings in the program folder and the browser profile.
kept='^[a-z] (data/velquist|data/velquist/config\.ini|data/Orrinda(/.*)?|home/\.cache|home/\.cache/Orrinda(/.*)?)( [0-9a-f]{32})?$'
diff <(grep -vE "$kept" "$work/before") <(grep -vE "$kept" "$work/after") >&2 ||
    fail "--uninstall left the home changed (beyond the settings and the browser profile)"
[ -f "$prog/config.ini" ] || fail "--uninstall removed the settings"
[ -d "$XDG_DATA_HOME/Orrinda/Velquist" ] || fail "--uninstall removed the browser profile"

echo "-- --uninstall --purge: the home exactly as before"
"$install_user" --uninstall --purge >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "--uninstall --purge failed"; }
snapshot >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "--uninstall --purge left the home changed"
[ -s "$work/update.log" ] && { cat "$work/update.log" >&2; fail "the updater printed something"; }
echo "install-user e2e: all passed"
