#!/bin/bash
# The Windows updater end to end under Wine, on a private X display with a fresh Wine prefix (Windows 10,
# Chinese locale), against nginx on the portal's address. SCENARIO is one of:
#   update    the demo channel, with update.exe itself listed: the running client is stopped, the files are
#             replaced (update.exe while it runs), Finish starts the new client, and the next start of the
#             new updater clears what the replacement left. Screenshots of the offer and the finish page.
#   failures  a channel of the installed version offers nothing; a body cut short and a missing second file
#             leave the program folder as it was; an updater killed during its download is cleaned up by
#             the next start.
#   proxy     the proxy set in Windows' Internet Settings carries the version list and every file.
#   e2e_update_wine.sh PROGRAM_DIR CHANNEL_DIR OUT_DIR PORTAL_BASE SCENARIO
# PROGRAM_DIR is the Windows program folder of the build, CHANNEL_DIR its demo update channel; OUT_DIR keeps
# the logs and screenshots of the last run (and the compiled locale, from one run to the next).
# With VQ_E2E_SIGNED=1 the program folder's update.exe has an update key built in: VQ_E2E_SIGNING_KEY names
# the matching private key file and VQ_E2E_SIGNER the Windows velquist-channel, which signs every channel the
# scenarios serve (in the test's prefix); VQ_E2E_PUBLIC_KEY, when set, names the file of the public key that
# was built in. The failures then include an unsigned channel and a file changed after signing, both
# refused.
set -u
program_dir=$1 channel_dir=$2 out_dir=$3 portal_base=$4 scenario=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/winesession.sh
source "$here/../../lib/winesession.sh"

case "$scenario" in
    update | failures | proxy) ;;
    *) fail "unknown scenario $scenario" ;;
esac
PATH="$PATH:/usr/sbin" command -v nginx >/dev/null ||
    fail "nginx is missing: install the Debian package nginx-light"
command -v compare >/dev/null || fail "compare is missing: install the Debian package imagemagick"
[ -f "$program_dir/update.exe" ] || fail "no update.exe in $program_dir"
[ -f "$program_dir/Velquist.exe" ] || fail "no Velquist.exe in $program_dir"
[ -f "$channel_dir/Velquist_ver.ini" ] ||
    fail "no demo channel at $channel_dir (the update_channel target makes it)"
signed=${VQ_E2E_SIGNED:-0}
signing_key=${VQ_E2E_SIGNING_KEY:-}
signer=${VQ_E2E_SIGNER:-}
if ((signed)); then
    [ -n "$signing_key" ] ||
        fail "this build has an update key: give VELQUIST_DEMO_SIGNING_KEY the matching private key file"
    [ -f "$signing_key" ] || fail "no signing key at $signing_key"
    [ -f "$signer" ] || fail "no velquist-channel at $signer (the velquist-channel target makes it)"
fi
port=${portal_base##*:}
port=${port%%/*}
portal_host=${portal_base#*://}
portal_host=${portal_host%%:*}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, the portal address this build was configured with"
fi

logs="$out_dir/$scenario"
rm -rf "$logs"
mkdir -p "$logs"
export VQ_WINE_LOCALE_DIR=${VQ_WINE_LOCALE_DIR:-"$out_dir/wine-locale"}
# The Windows side has its own proxy settings: none of the Linux side's reaches Wine.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
winesession_start --tray
work="$xsession_tmp/work"
prog="$work/program"
chan="$work/channel"
mkdir -p "$work" "$chan"
winesession_program_folder "$program_dir" "$prog"
staging="$prog/.update-staging"

# --- helpers


# The product version in an executable's version resource, as the updater shows it.
exe_version() {
    python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.rfind(b"\xbd\x04\xef\xfe\x00\x00\x01\x00")
if at >= 0:
    ms, ls = struct.unpack_from("<2I", data, at + 16)
    print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
EOF
}

# Every folder and file below $1 with its content's checksum.
tree_listing() {
    (cd "$1" && find . -mindepth 1 -type d -printf 'folder %p\n' && find . -type f -exec sha256sum {} + &&
        find . -mindepth 1 ! -type f ! -type d -printf 'other %p\n') | sort
}

# Signs the channel as it is now, when the updater takes signed channels alone.
sign_channel() {
    ((signed)) || return 0
    wine_run --dll-dir "$program_dir" "$signer" sign --key "$(wine_path "$signing_key")" "$(wine_path "$chan")" \
        </dev/null >>"$logs/sign.log" 2>&1 ||
        { cat "$logs/sign.log" >&2; fail "velquist-channel could not sign the channel"; }
}

# The version list: its lines joined with CR LF, none after the last; then signed.
write_list() {
    local first=1 line
    for line in "$@"; do
        ((first)) || printf '\r\n'
        printf '%s' "$line"
        first=0
    done >"$chan/Velquist_ver.ini"
    sign_channel
}

# The requests nginx has answered since the last updater started, as "status path" (the list's query
# dropped).
served_mark=0
served() {
    tail -n +$((served_mark + 1)) "$work/nginx-access.log" 2>/dev/null |
        awk '{ sub(/\?.*/, "", $2); print $4, $2 }'
}
was_served() { served | grep -qxF "$1 /soft/Velquist/$2"; }

shot() { import -window root "$logs/$1" 2>/dev/null || fail "no screenshot $1 (import, from imagemagick)"; }

# The Linux process that runs a window (Wine names it in the window's _NET_WM_PID).
window_pid() { xdotool getwindowpid "$1" 2>/dev/null; }

# True when the Wine process $1 runs the file $2 (its image is mapped from that very file).
runs_file() {
    local inode
    inode=$(stat -c %i "$2") || return 1
    awk -v inode="$inode" -v file="$2" '$5 == inode && $6 == file { found = 1 } END { exit !found }' \
        "/proc/$1/maps" 2>/dev/null
}

client_window() { xdotool search --onlyvisible --name '^Orrinda$' 2>/dev/null | head -n 1; }

# Starts the installed client and waits for its main window; client_pid is its Wine process.
start_client() {
    wine_run "$prog/Velquist.exe" >>"$logs/client.log" 2>&1 </dev/null &
    xsession_track $!
    local win
    win=$(xsession_wait_window '^Orrinda$' 90) || fail "the client's window did not open"
    client_pid=$(window_pid "$win")
    [ -n "$client_pid" ] || fail "no process for the client's window"
    # Its first-run files are written by now; give it a moment to settle all the same.
    sleep 2
}

# Starts the updater and waits for its window. Its log lines ("velquist.update: ...") go to $logs/$1.log;
# with a second argument "shown", so do the texts of the check's page once the check has ended.
start_updater() {
    updater_log="$logs/$1.log"
    served_mark=$(cat "$work/nginx-access.log" 2>/dev/null | wc -l)
    local rules="velquist.update.info=true"
    [ "${2:-}" = shown ] && rules="$rules;velquist.update.debug=true"
    # Wine keeps QT_ variables from Windows programs unless they come with a WINE prefix.
    WINEQT_ASSUME_STDERR_HAS_CONSOLE=1 WINEQT_LOGGING_RULES="$rules" \
        wine_run "$prog/update.exe" >"$updater_log" 2>&1 </dev/null &
    updater_runner=$!
    xsession_track "$updater_runner"
    win=$(xsession_wait_window '^Velquist 升级更新$' 60) || fail "the wizard did not open ($1)"
    updater_pid=$(window_pid "$win")
    [ -n "$updater_pid" ] || fail "no process for the wizard's window"
}

# A key for the wizard, typed into it once it has the focus.
press() {
    xdotool windowactivate "$win" >/dev/null 2>&1 || xdotool windowfocus "$win" >/dev/null 2>&1
    sleep 0.3
    xdotool key --clearmodifiers "$1"
}

# Next on the welcome page, then the answer to the check: the version list has been served.
run_check() {
    press Return
    wait_until 30 was_served 200 Velquist_ver.ini || fail "the version list was not asked for"
    sleep 2
}

kill_updater() {
    kill -9 "$updater_pid" 2>/dev/null
    wait "$updater_runner" 2>/dev/null
    wait_until 10 eval '[ -z "$(xdotool search --onlyvisible --name "^Velquist 升级更新$" 2>/dev/null)" ]' ||
        fail "the killed updater's window stayed"
}

updater_said() { grep -aq "^velquist.update: $1" "$updater_log"; }

# The check's page as the updater logged it (start_updater NAME shown): "<latest version line> | <verdict>".
# Wine's programs write their messages in the ANSI code page (936).
shown_check() {
    iconv -f GB18030 -t UTF-8 "$updater_log" 2>/dev/null | tr -d '\r' |
        sed -n 's/^velquist\.update: check result shown: //p' | tail -n 1
}

# --- the channel and its server

# The demo channel as the build made it: a version list naming Windows files, each at hand.
mapfile -t demo_list < <(tr -d '\r' <"$channel_dir/Velquist_ver.ini")
channel_version=${demo_list[0]}
installed_version=$(exe_version "$prog/Velquist.exe")
[ -n "$installed_version" ] || fail "Velquist.exe has no version resource"
[ "$channel_version" != "$installed_version" ] ||
    fail "the demo channel announces the installed version $installed_version: nothing would be offered"
for entry in "${demo_list[@]:1}"; do
    [ -f "$channel_dir/$entry" ] || fail "the demo channel lists $entry but has no such file"
done
head -c 2 "$channel_dir/Velquist.exe" | grep -q MZ || fail "the demo channel's Velquist.exe is no Windows program"
cp -r "$channel_dir/." "$chan/"
# The test changes the channel's files: the list names them, and nothing published describes them any more
# (the demo channel's manifest, indexes, patches and notes are the demo release's).
rm -rf "$chan"/Velquist_ver.manifest* "$chan"/Velquist_ver.files* "$chan"/Velquist_ver.patches* \
    "$chan"/Velquist_ver.notes* "$chan/patches" "$chan/.velquist-channel"
echo "installed $installed_version, channel $channel_version"
if ((signed)) && [ -n "${VQ_E2E_PUBLIC_KEY:-}" ]; then
    # The key pair is one, and the updater under test has its public key built in.
    public=$(tr -d '\r\n' <"$VQ_E2E_PUBLIC_KEY")
    said=$(wine_run --dll-dir "$program_dir" "$signer" public-key "$(wine_path "$signing_key")" </dev/null 2>&1 |
        tr -d '\r')
    [ "$said" = "$public" ] || fail "velquist-channel gives the key file's public key as '$said', not '$public'"
    grep -qaF "$public" "$prog/update.exe" || fail "update.exe does not hold the public key $public"
fi

head -c $((256 * 1024)) /dev/urandom >"$work/cut.bin"
cut_port=9  # a closed port unless the cut server runs
if [ "$scenario" = failures ]; then
    # Whole in the channel, for its manifest; nginx serves it cut short all the same.
    cp "$work/cut.bin" "$chan/cut.bin"
    python3 "$here/cut_body_server.py" "$work/cut.port" "$work/cut.bin" 280 >"$logs/cut-server.log" 2>&1 &
    xsession_track $!
    wait_until 20 test -s "$work/cut.port" || fail "the cut-body server did not start"
    cut_port=$(cat "$work/cut.port")
fi
user=""
[ "$(id -u)" = 0 ] && user="user root;"
sed -e "s|@USER@|$user|" -e "s|@WORK@|$work|g" -e "s|@PORT@|$port|" -e "s|@ROOT@|$chan|" \
    -e "s|@CUT_PORT@|$cut_port|" "$here/nginx.conf.in" >"$work/nginx.conf"
PATH="$PATH:/usr/sbin" timeout 280 nginx -p "$work" -c "$work/nginx.conf" >"$logs/nginx.log" 2>&1 &
xsession_track $!
wait_until 10 eval '(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null' ||
    { cat "$logs/nginx.log" "$work/nginx-error.log" >&2; fail "nginx did not start"; }
# Whatever fails from here on, the logs stay with the screenshots.
trap 'cp "$work"/nginx-*.log "$logs/" 2>/dev/null; winesession_cleanup' EXIT

# --- the scenarios

scenario_update() {
    # Changed copies of the demo files, and the updater itself listed last.
    printf 'replaced by the update' >>"$chan/Velquist.exe"
    printf '\r\n; updated\r\n' >>"$chan/Skin/default/Skin.ini"
    cp "$prog/update.exe" "$chan/update.exe"
    printf 'replaced by the update' >>"$chan/update.exe"
    write_list "${demo_list[@]}" update.exe
    start_client
    tree_listing "$prog" >"$work/before.txt"
    local old_client=$client_pid

    start_updater update
    [ -e "$staging" ] && fail "a staging folder before anything was done"
    read -r _ _ width height < <(xsession_geometry "$win")
    { [ "$width" -le 489 ] && [ "$height" -le 320 ] && [ "$width" -ge 400 ]; } ||
        fail "the wizard opened at ${width}x$height"
    shot welcome.png
    run_check
    shot wine-update-offer.png
    # Next has the focus on the offer.
    press Return

    wait_until 20 eval '! kill -0 "$old_client" 2>/dev/null' || fail "the running client was not stopped"
    for entry in "${demo_list[@]:1}" update.exe; do
        wait_until 60 cmp -s "$prog/$entry" "$chan/$entry" || fail "$entry was not replaced"
    done
    # What stays of the staging folder: the journal of the finished commit and old files kept aside, the
    # running updater among them, which cannot be removed before it ends.
    wait_until 20 eval '[ ! -e "$staging/files" ]' || fail "the staged files were left behind"
    if [ -e "$staging" ]; then
        grep -qx 'state done' "$staging/journal" || fail "the journal left behind is not of a finished commit"
        leftover=$(cd "$staging" && find . -type f ! -path ./journal |
            grep -vxF -f <(printf './backup/%s\n' "${demo_list[@]:1}" update.exe))
        [ -z "$leftover" ] || fail "the staging folder holds more than old files: $leftover"
        cmp -s "$staging/backup/update.exe" "$program_dir/update.exe" ||
            fail "the running updater was not kept aside unchanged"
        echo "left for the next start: $(cd "$staging" && find . -type f | sort | tr '\n' ' ')"
    fi
    # Everything else as it was.
    tree_listing "$prog" | grep -v -e '/\.update-staging' -e ' \./Velquist\.exe$' -e ' \./update\.exe$' \
        -e ' \./Skin/default/Skin\.ini$' >"$work/after.txt"
    grep -v -e ' \./Velquist\.exe$' -e ' \./update\.exe$' -e ' \./Skin/default/Skin\.ini$' "$work/before.txt" |
        diff - "$work/after.txt" >&2 || fail "the update changed files it did not list"
    sleep 1
    shot wine-update-finish.png
    grep -q '^velquist' "$updater_log" && { cat "$updater_log" >&2; fail "the updater logged a failure"; }

    # Finish has the focus on the finish page: the updater ends and the new client starts.
    press space
    xsession_wait_exit "$updater_runner" 20 || fail "the updater did not end at Finish"
    local new_win="" new_client=""
    for _ in $(seq 600); do
        new_win=$(client_window)
        [ -n "$new_win" ] && new_client=$(window_pid "$new_win")
        [ -n "$new_client" ] && [ "$new_client" != "$old_client" ] && break
        sleep 0.1
    done
    [ -n "$new_client" ] && [ "$new_client" != "$old_client" ] || fail "Finish did not start the client"
    runs_file "$new_client" "$prog/Velquist.exe" || fail "the started client is not the replaced Velquist.exe"

    # The new updater's next start clears what the last one left, before anything else.
    local left=0
    [ -e "$staging" ] && left=1
    start_updater after-update
    [ -e "$staging" ] && fail "the staging folder was not cleared at the next start"
    if ((left)); then
        updater_said 'earlier run recovered: 2' || fail "the next start did not report finishing the commit"
    fi
    runs_file "$updater_pid" "$prog/update.exe" || fail "the updater that runs is not the replaced update.exe"
    kill_updater
    echo "PASS: client stopped, $((${#demo_list[@]} - 1)) files and the running updater replaced," \
        "client $new_client started again"
}

scenario_failures() {
    printf 'replaced by the update' >>"$chan/Velquist.exe"
    start_client
    tree_listing "$prog" >"$work/before.txt"
    same_tree() { tree_listing "$prog" | grep -v '/\.update-staging' | diff "$work/before.txt" - >&2; }
    # After a failed run nothing is staged; but signed, what arrived whole (and proved signed) and what
    # arrived in part stay for the next run of the release: downloads only, no backup and no journal.
    staging_settled() {
        [ -e "$staging" ] || return 0
        ((signed)) || return 1
        [ -z "$(cd "$staging" && find . -type f ! -path ./release ! -path ./keep-whole ! -path './files/*')" ]
    }

    echo "-- a channel of the installed version: nothing offered, nothing fetched, the client left running"
    write_list "$installed_version" Velquist.exe
    start_updater up-to-date shown
    run_check
    wait_until 10 eval '[ -n "$(shown_check)" ]' ||
        { cat "$updater_log" >&2; fail "the check's page was not logged"; }
    [ "$(shown_check)" = "最新程序版本：$installed_version | 您的程序是最新版本，无需更新！" ] ||
        { cat "$updater_log" >&2; fail "the check's page does not say up to date: $(shown_check)"; }
    if ((signed)); then
        was_served 200 Velquist_ver.manifest.sig || fail "the keyed updater did not ask for the signature"
    fi
    press Return  # Next stays hidden: nothing happens
    sleep 2
    shot up-to-date.png
    was_served 200 Velquist.exe && fail "a file was fetched although the installed version is listed"
    kill -0 "$client_pid" 2>/dev/null || fail "the client was stopped although nothing was offered"
    [ -e "$staging" ] && fail "a staging folder although nothing was offered"
    kill_updater

    echo "-- a body cut short after a complete first file: nothing is replaced"
    write_list "$channel_version" Velquist.exe cut.bin
    start_updater cut
    run_check
    press Return
    # (Tried again a few times first: the last failure is the one reported.)
    wait_until 60 updater_said 'download of cut.bin failed with code' ||
        { cat "$updater_log" >&2; fail "the cut body was not reported as a failed download"; }
    wait_until 10 staging_settled || fail "the staging folder holds more than downloads after the cut body"
    if ((signed)); then
        cmp -s "$staging/files/Velquist.exe" "$chan/Velquist.exe" || fail "the complete first file was not kept"
    fi
    was_served 200 Velquist.exe || fail "the first file was not fetched before the cut one"
    if ((signed)); then
        # Signed, the client is stopped only once every file has arrived and proved to be the signed one.
        kill -0 "$client_pid" 2>/dev/null || fail "the client was stopped although a download failed"
    else
        wait_until 10 eval '! kill -0 "$client_pid" 2>/dev/null' ||
            fail "the client was not stopped for the download"
    fi
    sleep 1
    shot cut-body.png
    same_tree || fail "a cut body changed the program folder"
    kill_updater
    rm -rf "$staging"  # the next case starts without the kept downloads

    echo "-- a missing second file: nothing is replaced"
    # (Signed for as it was when the channel was signed.)
    printf 'not published' >"$chan/missing.bin"
    write_list "$channel_version" Velquist.exe missing.bin
    rm "$chan/missing.bin"
    start_updater missing
    run_check
    press Return
    wait_until 60 updater_said 'download of missing.bin failed with code 1' ||
        { cat "$updater_log" >&2; fail "the missing file was not reported as a failed download"; }
    wait_until 10 staging_settled || fail "the staging folder holds more than downloads after the missing file"
    was_served 404 missing.bin || fail "the missing file was not asked for"
    sleep 1
    shot missing-file.png
    same_tree || fail "a missing file changed the program folder"
    kill_updater
    rm -rf "$staging"

    if ((signed)); then
        echo "-- signed: an unsigned channel is refused, and shown as no answer rather than up to date"
        write_list "$channel_version" Velquist.exe
        rm "$chan/Velquist_ver.manifest" "$chan/Velquist_ver.manifest.sig"
        start_updater unsigned shown
        run_check
        wait_until 10 eval '[ -n "$(shown_check)" ]' ||
            { cat "$updater_log" >&2; fail "the check's page was not logged"; }
        [[ "$(shown_check)" == "最新程序版本：网络连接不畅，请稍候 |"* ]] ||
            { cat "$updater_log" >&2; fail "an unsigned channel was shown as: $(shown_check)"; }
        updater_said 'version list refused: Velquist_ver.manifest is missing' ||
            { cat "$updater_log" >&2; fail "the unsigned channel was not refused for its missing manifest"; }
        press Return
        sleep 1
        was_served 200 Velquist.exe && fail "a file was fetched from an unsigned channel"
        [ -e "$staging" ] && fail "a staging folder for an unsigned channel"
        same_tree || fail "an unsigned channel changed the program folder"
        kill_updater

        echo "-- signed: a file changed after signing is refused, nothing is replaced"
        write_list "$channel_version" Velquist.exe
        # Of the signed size, so that the download ends and its checksum is what refuses it.
        local size
        size=$(stat -c %s "$chan/Velquist.exe")
        printf 'changed after signing' | dd of="$chan/Velquist.exe" bs=1 seek=$((size - 21)) conv=notrunc 2>/dev/null
        start_updater forged
        run_check
        press Return
        wait_until 60 updater_said 'downloaded file refused: the downloaded "Velquist.exe" has SHA-256' ||
            { cat "$updater_log" >&2; fail "the file changed after signing was not refused"; }
        wait_until 10 eval '[ ! -e "$staging" ]' || fail "the staging folder stayed after the refused file"
        kill -0 "$client_pid" 2>/dev/null || fail "the client was stopped for a refused file"
        sleep 1
        shot signed-refused.png
        same_tree || fail "a file changed after signing changed the program folder"
        kill_updater
    fi

    echo "-- an updater killed during its download: the next start clears what it left"
    head -c $((8 * 1024 * 1024)) /dev/urandom >"$chan/big.bin"
    write_list "$channel_version" big.bin
    start_updater killed
    run_check
    press Return
    # The file is written beside its final name until complete: a growing file in the staging folder.
    wait_until 30 eval '[ -n "$(find "$staging/files" -type f -size +64k 2>/dev/null)" ]' ||
        fail "the download did not begin"
    # The progress bar moves while the file arrives.
    read -r x y _ _ < <(xsession_geometry "$win")
    import -window root -crop "300x45+$((x + 155))+$((y + 85))" "$logs/progress-1.png"
    sleep 1.5
    import -window root -crop "300x45+$((x + 155))+$((y + 85))" "$logs/progress-2.png"
    shot download-progress.png
    changed=$(compare -metric AE "$logs/progress-1.png" "$logs/progress-2.png" null: 2>&1)
    changed=${changed%% *}
    [[ "$changed" =~ ^[0-9]+$ ]] || fail "cannot compare the progress pictures: $changed"
    ((changed > 0)) || fail "the download page showed no progress"
    kill_updater
    [ -d "$staging/files" ] || fail "the killed download left nothing to clear: it proves nothing"
    tree_listing "$prog" | grep -v '/\.update-staging' | diff "$work/before.txt" - >&2 ||
        fail "a killed download changed the installed files"
    local partial=$staging/files/big.bin.partial arrived
    [ -s "$partial" ] && [ -s "$partial-info" ] || fail "the killed download left nothing to resume"
    arrived=$(stat -c %s "$partial")
    start_updater after-kill
    local left
    left=$(find "$staging" -type f ! -name '*.partial' ! -name '*.partial-info' ! -path '*/.update-staging/release' \
        ! -path '*/.update-staging/keep-whole')
    [ -n "$left" ] && fail "the start did not clear what the killed run left: $left"
    updater_said 'earlier run recovered: 1' || fail "the next start did not report clearing the killed run"
    tree_listing "$prog" | grep -v '/\.update-staging' | diff "$work/before.txt" - >&2 ||
        fail "the start after a killed download changed the program folder"
    # The next run of the release asks nginx for the rest only.
    run_check
    press Return
    asked_rest() { grep -q "^GET /soft/Velquist/big.bin HTTP/1.1 206 [0-9]* \"bytes=$arrived-\" \"[^\"]\+\"\$" "$work/nginx-access.log"; }
    wait_until 30 asked_rest || { cat "$work/nginx-access.log" >&2; fail "the next run did not ask for the rest after byte $arrived"; }
    kill_updater
    echo "PASS: up to date, cut body, missing file and killed download left the program folder as it was;" \
        "the next run resumed the killed download from byte $arrived"
}

scenario_proxy() {
    # Qt takes no proxy for a loopback address, whatever the system says: the updater asks for the portal
    # by a name that is no such address and that no resolver knows (the proxy alone reaches it), in a copy
    # whose built-in portal address differs in that name only.
    [ ${#portal_host} -ge 9 ] || fail "the portal host $portal_host is too short for a stand-in name"
    local name
    name=$(printf 'p%*s' $((${#portal_host} - 9)) '' | tr ' ' p).invalid
    python3 - "$prog/update.exe" "$portal_base" "${portal_base/"$portal_host"/$name}" <<'EOF' ||
import sys
path, old, new = sys.argv[1], sys.argv[2].encode() + b"\0", sys.argv[3].encode() + b"\0"
data = open(path, "rb").read()
if len(old) != len(new) or data.count(old) != 1:
    sys.exit("update.exe does not hold the portal address %r exactly once" % old)
open(path, "wb").write(data.replace(old, new))
EOF
        fail "could not give the updater's copy the stand-in portal name"
    local portal="http://$name:$port"

    python3 "$here/logging_proxy.py" "$work/proxy.port" "$logs/proxy.log" 280 >"$logs/proxy-server.log" 2>&1 &
    xsession_track $!
    wait_until 20 test -s "$work/proxy.port" || fail "the logging proxy did not start"
    local proxy="127.0.0.1:$(cat "$work/proxy.port")"
    # What Windows' Internet Options write: the two values and the connection settings record (Wine's
    # WinHTTP, which Qt asks, reads the record alone). Flags 3: direct, and through the proxy.
    local settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' record
    record=$(python3 -c 'import struct, sys; p = sys.argv[1].encode()
print((struct.pack("<4I", 0x46, 1, 3, len(p)) + p + bytes(16)).hex())' "$proxy")
    {
        wine_run reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f &&
            wine_run reg add "$settings" /v ProxyServer /d "$proxy" /f &&
            wine_run reg add "$settings\\Connections" /v DefaultConnectionSettings /t REG_BINARY /d "$record" /f
    } >"$logs/reg.log" 2>&1 </dev/null ||
        { cat "$logs/reg.log" >&2; fail "cannot write the proxy into Internet Settings"; }

    printf 'replaced by the update' >>"$chan/Velquist.exe"
    printf '\r\n; updated\r\n' >>"$chan/Skin/default/Skin.ini"
    write_list "${demo_list[@]}"
    start_updater update-through-proxy
    run_check
    press Return
    for entry in "${demo_list[@]:1}"; do
        wait_until 60 cmp -s "$prog/$entry" "$chan/$entry" || fail "$entry was not replaced"
    done
    grep -qx "GET $portal/soft/Velquist/Velquist_ver.ini?rNum=[0-9]*" "$logs/proxy.log" ||
        { cat "$logs/proxy.log" >&2; fail "the proxy did not carry the version list"; }
    for entry in "${demo_list[@]:1}"; do
        grep -qxF "GET $portal/soft/Velquist/$entry" "$logs/proxy.log" ||
            { cat "$logs/proxy.log" >&2; fail "the proxy did not carry $entry"; }
    done
    # And, fetched like the list, the offered release's notes (this channel has none, so no signature of
    # them) and the manifest; signed, its signature and then the patch index and the release's file index
    # too (without a key, a channel without a manifest has no use for either).
    local carried expected=${#demo_list[@]} name names=(Velquist_ver.manifest Velquist_ver.notes)
    ((signed)) && names+=(Velquist_ver.manifest.sig Velquist_ver.patches Velquist_ver.files)
    for name in "${names[@]}"; do
        grep -qx "GET $portal/soft/Velquist/$name?rNum=[0-9]*" "$logs/proxy.log" ||
            { cat "$logs/proxy.log" >&2; fail "the proxy did not carry $name"; }
    done
    expected=$((expected + ${#names[@]}))
    carried=$(grep -c . "$logs/proxy.log")
    [ "$carried" = "$expected" ] ||
        { cat "$logs/proxy.log" >&2; fail "the proxy carried $carried requests, not $expected"; }
    echo "PASS: the proxy of Internet Settings carried all $carried requests"
}

"scenario_$scenario"
