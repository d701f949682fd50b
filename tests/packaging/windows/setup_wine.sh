#!/bin/bash
# The Windows setup end to end under Wine, on a private X display with a tray host and a fresh prefix
# (Windows 10, Chinese locale), compared with a snapshot of the prefix's user folders, program folders and
# registry taken before the first install:
#   1. silent install: the files the setup lists, the Start-menu shortcut, the uninstall entry;
#   2. the client started from that shortcut shows its window and its tray icon;
#   3. the installed updater updates the installed copy from nginx on the portal's address, unelevated;
#   4. a silent install over it, with its client and a client of another folder running, ends only its own
#      client, brings the setup's files back and keeps config.ini;
#   5. a silent uninstall, its client running, removes the files, shortcuts, autostart value and uninstall
#      entry of this install and keeps another install's autostart value and the settings: config.ini in
#      the program folder, which stays with it alone, and the per-user copy;
#   6. a silent install over the kept folder, then an uninstall through its pages whose question, asked
#      though config.ini in the program folder is the only settings, is answered No: config.ini stays;
#   7. an install through the setup's pages, then an uninstall through its pages whose question removes the
#      settings (config.ini and the per-user copy) and which keeps another install's shortcuts: the prefix
#      is as before;
#   8. in a folder the user chose that holds a file of theirs, the uninstaller removes its own files alone;
#   9. two installs in two folders, one of them a folder the user made empty for it and put a file into
#      later: its uninstall keeps that folder and file and the other install's uninstall entry, and the
#      other, installed over since, still removes its own folder whole;
#  10. a program folder whose full path is over 300 characters: installed, its client started, config.ini,
#      the autostart value and shortcuts that name it by a form Windows can start, updated unelevated, and
#      uninstalled silently without a trace but its settings.
# Screenshots (the installed client, the setup's finish page, the uninstaller's question) and logs go to
# OUT_DIR.
#   setup_wine.sh SETUP FILE_LIST PROGRAM_DIR CHANNEL_DIR OUT_DIR PORTAL_BASE
# FILE_LIST names the program folder's files the setup carries, and the .sha256 file beside it their
# checksums as carried (the windows-setup target writes both).
# With VQ_E2E_SIGNED=1 the setup's update.exe has an update key built in: the channel is signed with the
# private key file VQ_E2E_SIGNING_KEY by the Windows velquist-channel VQ_E2E_SIGNER, and the installed
# update.exe must hold the public key in the file VQ_E2E_PUBLIC_KEY, when that is set.
# With VQ_E2E_CODESIGN_CA the setup is signed (signed_setup_wine.sh): the installed uninstaller and programs
# must carry signatures by VQ_E2E_CODESIGN_SIGNER that verify against that CA.
set -u
setup=$1 file_list=$2 program_dir=$3 channel_dir=$4 out_dir=$5 portal_base=$6
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/winesession.sh
source "$here/../../lib/winesession.sh"
lnk_fields="$here/../../startup/wine/lnk_fields.py"
nginx_conf="$here/../../updater/wine/nginx.conf.in"

PATH="$PATH:/usr/sbin" command -v nginx >/dev/null ||
    fail "nginx is missing: install the Debian package nginx-light"
xsession_require iconv:libc-bin import:imagemagick pgrep:procps ps:procps sha256sum:coreutils
[ -f "$setup" ] || fail "no setup at $setup (the windows-setup target makes it)"
[ -s "$file_list" ] || fail "no list of the setup's files at $file_list"
checksums="${file_list%.txt}.sha256"
[ -s "$checksums" ] || fail "no checksums of the setup's files at $checksums"
[ -f "$channel_dir/Velquist_ver.ini" ] || fail "no demo channel at $channel_dir (the update_channel target makes it)"
version=$(basename "$setup" | sed -nE 's/^Velquist-Setup-([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)(-standin)?\.exe$/\1/p')
[ -n "$version" ] || fail "the setup's name $(basename "$setup") carries no version"
# The setup of a stand-in test build says so in its name, and only that one.
case ${VQ_PAGE_ENGINE:-} in
    standin) [[ $setup == *-standin.exe ]] || fail "the stand-in build's setup $(basename "$setup") does not say standin" ;;
    webengine) [[ $setup != *-standin.exe ]] || fail "the setup $(basename "$setup") of a shipped build says standin" ;;
    *) fail "VQ_PAGE_ENGINE is '${VQ_PAGE_ENGINE:-}', not the build's page engine (the test's CMakeLists sets it)" ;;
esac
port=${portal_base##*:}
port=${port%%/*}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, the portal address this build was configured with"
fi

logs="$out_dir/logs"
rm -rf "$logs"
mkdir -p "$logs"
rm -f "$out_dir"/*.png
export VQ_WINE_LOCALE_DIR=${VQ_WINE_LOCALE_DIR:-"$out_dir/wine-locale"}
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
winesession_start --tray
unset QT_QPA_PLATFORM
work="$xsession_tmp/work"
mkdir -p "$work"

# --- where things are, as Linux and as Windows paths

users_win="C:\\users\\$(id -un)"
user_dir=$winesession_user_dir
inst="$user_dir/AppData/Local/Programs/Velquist"
inst_win="$users_win\\AppData\\Local\\Programs\\Velquist"
start_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Orrinda.lnk"
user_config="$user_dir/AppData/Local/Velquist/config.ini"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velquist'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
# Another install of the client, in a folder of its own, which the setup must leave alone.
other="$xsession_tmp/其他 客户端"
other_win=$(wine_path "$other")

# --- helpers


shot() { import -window root "$out_dir/$1" 2>/dev/null || fail "no screenshot $1"; }

# A Windows program or tool run to its end (at most $1 seconds); its exit code is returned.
wine_wait() {
    local limit=$1 pid
    shift
    wine_run "$@" </dev/null >>"$logs/wine.log" 2>&1 &
    pid=$!
    xsession_wait_exit "$pid" "$limit" || { kill "$pid"; fail "$* did not end within $limit s"; }
    return "$xsession_exit_code"
}

# reg's output in UTF-8 (Wine's reg prints in the ANSI code page, 936), CR dropped.
reg_text() {
    local raw="$work/reg.out" pid
    wine_run reg "$@" </dev/null >"$raw" 2>&1 &
    pid=$!
    xsession_wait_exit "$pid" 60 || { kill "$pid"; fail "reg $* did not end"; }
    iconv -f GB18030 -t UTF-8 "$raw" | tr -d '\r'
    return "$xsession_exit_code"
}

# The data of value $2 under key $1 (empty when there is none).
reg_value() {
    reg_text query "$1" /v "$2" | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}

reg_set() { wine_wait 60 reg add "$1" /v "$2" /d "$3" /f || fail "cannot set $1\\$2"; }

# The Wine process whose image is the file $2 runs as Linux process $1 (its image is mapped from it).
runs_file() {
    local inode
    inode=$(stat -c %i "$2" 2>/dev/null) || return 1
    awk -v inode="$inode" -v file=" $2" '$5 == inode && substr($0, length($0) - length(file) + 1) == file {
        found = 1 } END { exit !found }' "/proc/$1/maps" 2>/dev/null
}

# The Linux process of the visible client window running $1 (a Linux path of a Velquist.exe), if any.
client_of() {
    local win pid
    for win in $(xdotool search --onlyvisible --name '^Orrinda$' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$win" 2>/dev/null) || continue
        runs_file "$pid" "$1" && { echo "$pid"; return 0; }
    done
    return 1
}

# Waits for the client of $1 to show its window; prints its process.
wait_client() {
    local pid=""
    for _ in $(seq 900); do
        pid=$(client_of "$1") && break
        sleep 0.1
    done
    [ -n "$pid" ] || fail "no client window of $1"
    echo "$pid"
}

# Starts the client as a user does, from the Start-menu shortcut; prints its process once its window shows.
start_from_menu() {
    [ -f "$start_link" ] || fail "no Start-menu shortcut to start the client from"
    wine_wait 60 start /unix "$start_link" || fail "wine start could not open the Start-menu shortcut"
    wait_client "$inst/Velquist.exe"
}

# Starts the client of folder $1 as the Wine loader starts a program, without Windows' process start;
# prints its process once its window shows.
start_directly() {
    wine_run "$1/Velquist.exe" </dev/null >>"$logs/client.log" 2>&1 &
    xsession_track $!
    wait_client "$1/Velquist.exe"
}

# Starts the other install's client (settings of its own, so no autostart value of its first run).
start_other() {
    if [ ! -d "$other" ]; then
        winesession_program_folder "$program_dir" "$other"
        rm -f "$other/config.ini"
        printf '[CONFIG]\r\nStartup=0\r\n' >"$other/config.ini"
    fi
    wine_run "$other/Velquist.exe" </dev/null >>"$logs/other-client.log" 2>&1 &
    xsession_track $!
    wait_client "$other/Velquist.exe"
}

# True while process $1 runs (an ended one whose parent has gone may stay a zombie until reaped).
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

stop_process() {
    local pid=$1
    kill "$pid" 2>/dev/null
    wait_until 20 eval "! running $pid" || fail "process $pid did not end"
}

# What a shortcut points at, as "target=..." and "workdir=..." lines.
link_fields() { python3 "$lnk_fields" "$1" 936 || fail "cannot read the shortcut $1"; }
link_target() { link_fields "$1" | sed -n 's/^target=//p'; }

# The desktop shortcut the client makes (the desktop folder is Desktop, or 桌面 in a Chinese prefix).
desktop_link() {
    local folder
    for folder in Desktop 桌面; do
        [ -f "$user_dir/$folder/Orrinda.lnk" ] && { echo "$user_dir/$folder/Orrinda.lnk"; return 0; }
    done
    return 1
}

# Every folder and file of the users' folders and the program folders, and the registry the programs and
# the setup write: the key names under HKCU\Software (Wine's own aside), the values of the Run keys and of
# the uninstall entries. Windows' temporary folder aside from the uninstaller's running copy, which Windows removes at
# the next restart (NSIS asks it to), is compared like the rest.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find users "Program Files" "Program Files (x86)" -mindepth 1 \
        \( -type d -printf 'folder %p\n' \) -o -printf 'file %p\n' 2>/dev/null) |
        grep -vE '^(folder|file) users/[^/]+/(AppData/Local/)?Temp/~nsu[^/]*\.tmp(/Un[^/]*\.exe)?$'
    # Wine's reg now and then fails an export on a loaded machine; a second failure is the answer.
    reg_text export 'HKCU\Software' "$(wine_path "$work/hkcu.reg")" /y >/dev/null ||
        { sleep 2; reg_text export 'HKCU\Software' "$(wine_path "$work/hkcu.reg")" /y >"$work/reg-export.log"; } ||
        { cat "$work/reg-export.log" >&2; fail "reg export of HKCU\\Software failed"; }
    # Wine's own settings change as it runs (the mouse, the desktop): not the programs' business.
    iconv -f UTF-16 -t UTF-8 "$work/hkcu.reg" | tr -d '\r' | grep '^\[' |
        grep -v '^\[HKEY_CURRENT_USER\\Software\\Wine\\' | sed 's/^/key /'
    local root
    for root in HKCU HKLM; do
        reg_text query "$root\\$run_key" | sed -nE "s/^ +(.*)/$root Run \\1/p"
        reg_text query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s |
            sed -nE "s/^ +(.*)/$root Uninstall \\1/p"
    done
}

# Fails with the difference when the prefix is not as in snapshot $1, apart from the lines in $2 (the
# expected additions, one a line, "-" for none).
compare_snapshot() {
    snapshot | sort >"$work/now.txt"
    diff "$1" "$work/now.txt" >"$work/diff.txt"
    grep '^[<>]' "$work/diff.txt" | sort >"$work/changes.txt"
    if [ "$2" = - ]; then : >"$work/expected.txt"; else printf '%s\n' "$2" | sort >"$work/expected.txt"; fi
    diff "$work/expected.txt" "$work/changes.txt" >&2 ||
        fail "$3: the prefix differs from before the install otherwise than expected (< expected, > found)"
}

# The files under $1 as relative paths, sorted.
files_under() { (cd "$1" && find . -type f -printf '%P\n' | sort); }

# The installed program folder holds the setup's files, each as the setup carries it, the uninstaller and
# its record of the install, and $1 besides.
check_installed_files() {
    (sort "$file_list"; printf '%s\n' uninstall.exe uninstall.ini "$@") | sort >"$work/expected-files.txt"
    files_under "$inst" | diff "$work/expected-files.txt" - >&2 ||
        fail "the install folder does not hold the setup's files (< expected, > found)"
    (cd "$inst" && sha256sum --quiet -c "$checksums" >&2) || fail "installed files differ from the setup's"
}

# An exe's manifest asks for no elevation.
check_unelevated() {
    grep -aq 'level="asInvoker"' "$1" || fail "$(basename "$1") does not run unelevated (no asInvoker manifest)"
}

# The uninstaller runs from a copy in the temporary folder and returns at once; the copy ends when done.
uninstaller_running() { pgrep -f '\\~nsu[^\\]*\.tmp\\Un[^\\]*\.exe' >/dev/null; }

# Starts the uninstaller of $inst through its pages and takes it past the confirmation page to its question
# about the settings, which it must ask; $win is then the question.
uninstall_to_question() {
    local question=""
    wine_run "$inst/uninstall.exe" </dev/null >>"$logs/wine.log" 2>&1 &
    win=$(xsession_wait_window '^Orrinda 卸载' 60) || fail "the uninstaller's window did not open"
    press Return  # the confirmation page's Uninstall
    for _ in $(seq 300); do
        question=$(xdotool search --onlyvisible --name '^Orrinda 卸载' 2>/dev/null | grep -vx "$win" | head -n 1)
        [ -n "$question" ] && break
        sleep 0.1
    done
    [ -n "$question" ] || fail "the uninstaller did not ask about the settings"
    win=$question
}

# Closes the uninstaller's pages once the uninstall is done (Close answers only then) and waits for its end.
close_uninstaller() {
    win=$(xsession_wait_window '^Orrinda 卸载' 10) || fail "the uninstaller's window closed by itself"
    for _ in $(seq 20); do
        press Return  # Close
        wait_until 3 eval '! uninstaller_running' && return 0
        win=$(xsession_wait_window '^Orrinda 卸载' 1) || break
    done
    wait_until 60 eval '! uninstaller_running' || fail "the uninstaller did not end"
}

# The snapshot's lines of the default program folder kept with the settings alone.
kept_folder_lines() {
    local programs
    programs="users/$(id -un)/AppData/Local/Programs"
    grep -qxF "folder $programs" "$work/before.txt" || echo "> folder $programs"
    printf '%s\n' "> folder $programs/Velquist" "> file $programs/Velquist/config.ini" \
        "> file $programs/Velquist/uninstall.ini"
}

# The kept program folder $1 holds config.ini as it was ($2, its checksum) and the install record alone.
check_kept_settings() {
    [ "$(files_under "$1" | tr '\n' ' ')" = "config.ini uninstall.ini " ] ||
        fail "$3: the program folder holds more or less than the settings: $(files_under "$1" | tr '\n' ' ')"
    [ "$(md5sum <"$1/config.ini")" = "$2" ] || fail "$3: config.ini changed"
    grep -q 'CreatedFolder=1' "$1/uninstall.ini" || fail "$3: the kept install record: $(cat "$1/uninstall.ini")"
}

# Presses a key in the window $win.
press() {
    xdotool windowactivate "$win" >/dev/null 2>&1 || xdotool windowfocus "$win" >/dev/null 2>&1
    sleep 0.3
    xdotool key --clearmodifiers "$1"
}

# The number of the nginx log's lines that match $1.
requests() { grep -c "$1" "$work/nginx-access.log" 2>/dev/null; }

# The installed updater of $inst, started as the user starts it, takes the channel's files through its
# wizard without asking for elevation, stopping the installed client $client and starting it again
# (client then names the new one). With "cannot-restart" the updater must say in its log that it could not
# start the client (Wine starts no program in a folder past MAX_PATH), and the test starts it.
update_installed() {
    local lists signatures
    lists=$(requests 'Velquist_ver\.ini')
    signatures=$(requests 'GET /soft/Velquist/Velquist_ver\.manifest\.sig[? ].* 200 ')
    WINEQT_LOGGING_RULES="velquist.update.info=true" WINEQT_ASSUME_STDERR_HAS_CONSOLE=1 \
        wine_run "$inst/update.exe" >>"$logs/update.log" 2>&1 </dev/null &
    updater_runner=$!
    xsession_track "$updater_runner"
    win=$(xsession_wait_window '^Velquist 升级更新$' 60) || fail "the installed updater's wizard did not open"
    updater=$(xdotool getwindowpid "$win")
    runs_file "$updater" "$inst/update.exe" || fail "the wizard is not the installed update.exe"
    press Return
    wait_until 30 eval '(($(requests "Velquist_ver\.ini") > lists))' || fail "the updater did not ask for the version list"
    if [ "${VQ_E2E_SIGNED:-0}" = 1 ]; then
        wait_until 30 eval '(($(requests "GET /soft/Velquist/Velquist_ver\.manifest\.sig[? ].* 200 ") > signatures))' ||
            fail "the updater did not ask for the channel's signature"
    fi
    sleep 2
    press Return
    wait_until 20 eval '! running "$client"' || fail "the updater did not stop the installed client"
    for entry in "${listed[@]:1}"; do
        wait_until 60 cmp -s "$inst/$entry" "$chan/$entry" || fail "the update did not replace the installed $entry"
    done
    wait_until 20 eval '[ ! -e "$inst/.update-staging" ]' || fail "the update left its staging folder"
    # The wizard that started did the update: no elevated copy took over.
    [ "$(xdotool getwindowpid "$(xsession_wait_window '^Velquist 升级更新$' 5)")" = "$updater" ] ||
        fail "another updater process finished the update"
    grep -aiq 'elevat\|administrator' "$logs/update.log" && { cat "$logs/update.log" >&2; fail "the updater asked for elevation"; }
    press space
    xsession_wait_exit "$updater_runner" 20 || fail "the updater did not end at Finish"
    if [ "${1:-}" = cannot-restart ]; then
        LC_ALL=C grep -aq "^velquist.update: the client .* could not be started" "$logs/update.log" ||
            fail "the updater did not report that it could not start the client again"
        client=$(start_directly "$inst") || exit 1
    else
        client=$(wait_client "$inst/Velquist.exe") || exit 1
    fi
}

# --- checks of the build's setup itself

grep -qxF Velquist.exe "$file_list" && grep -qxF update.exe "$file_list" && grep -qxF Skin/default/Skin.ini "$file_list" ||
    fail "the setup lacks a program file: $(tr '\n' ' ' <"$file_list")"
leaked=$(grep -iE '(^|/)config\.ini$|\.(a|pdb|log)$|(^|/)\.|_test|test_|tests?\.exe$' "$file_list")
[ -z "$leaked" ] || fail "the setup carries files that are not for users: $leaked"
check_unelevated "$setup"

echo "-- snapshot of the fresh prefix"
snapshot | sort >"$work/before.txt"
cp "$work/before.txt" "$logs/snapshot-before.txt"

echo "-- silent install"
wine_wait 180 "$setup" /S || fail "the silent install ended with $?"
check_installed_files
check_unelevated "$inst/uninstall.exe"
if [ -n "${VQ_E2E_CODESIGN_CA:-}" ]; then
    # A signed setup's uninstaller is signed as it was made, its programs as they were carried.
    for file in uninstall.exe Velquist.exe update.exe; do
        bash "$here/check_signature.sh" "$inst/$file" "$VQ_E2E_CODESIGN_CA" "$VQ_E2E_CODESIGN_SIGNER" ||
            fail "the installed $file is not signed as the setup was"
    done
fi
[ -f "$start_link" ] || fail "no Start-menu shortcut: $(find "$user_dir" -name '*.lnk')"
fields=$(link_fields "$start_link")
grep -qxF "target=$inst_win\\Velquist.exe" <<<"$fields" || fail "the Start-menu shortcut points elsewhere: $fields"
grep -qxF "workdir=$inst_win" <<<"$fields" || fail "the Start-menu shortcut starts elsewhere: $fields"
reg_text query "$key" >"$work/entry.txt" || fail "no uninstall entry $key"
cp "$work/entry.txt" "$logs/uninstall-entry.txt"
entry() { sed -nE "s/^ +$1 +REG_[A-Z_]+ +//p" "$work/entry.txt"; }
for pair in "DisplayName=Orrinda" "DisplayVersion=$version" "Publisher=Zantelle" \
    "DisplayIcon=$inst_win\\Velquist.exe" "UninstallString=\"$inst_win\\uninstall.exe\"" \
    "InstallLocation=$inst_win" "NoModify=0x1" "NoRepair=0x1"; do
    [ "$(entry "${pair%%=*}")" = "${pair#*=}" ] ||
        fail "uninstall entry ${pair%%=*} is '$(entry "${pair%%=*}")', not '${pair#*=}'"
done
size=$(entry EstimatedSize)
installed_kib=$(du -sk "$inst" | cut -f1)
[[ "$size" =~ ^0x[0-9a-f]+$ ]] && ((size > installed_kib * 9 / 10 && size < installed_kib * 11 / 10)) ||
    fail "EstimatedSize $size is not the installed $installed_kib KiB"
echo "   $(wc -l <"$file_list") files, $((installed_kib / 1024)) MiB; uninstall entry of version $version"

echo "-- the client starts from its Start-menu shortcut and shows its tray icon"
client=$(start_from_menu) || exit 1
panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n 1)
[ -n "$panel" ] || fail "no tray host on the display"
# The client's icon among those Wine's explorer docks: the one that shows the client's picture.
tray_icon() { winesession_tray_icon "$panel" "$here/../../../assets/icons/tray-16.png" >/dev/null; }
wait_until 20 tray_icon || fail "no icon in the tray host shows the client's tray picture"
# The first run's files: config.ini beside the program, the autostart value, the desktop shortcut.
wait_until 20 test -f "$inst/config.ini" || fail "the installed client wrote no config.ini"
wait_until 20 desktop_link >/dev/null || fail "the installed client made no desktop shortcut"
sleep 2
shot windows-installed.png
machine_run=$(reg_value "HKLM\\$run_key" Velquist)
user_run=$(reg_value "HKCU\\$run_key" Velquist)
[ "$machine_run$user_run" = "$inst_win\\Velquist.exe" ] ||
    fail "the first run's autostart value: HKLM '$machine_run', HKCU '$user_run'"

echo "-- the installed updater updates the installed copy from nginx, unelevated"
chan="$work/channel"
cp -r "$channel_dir/." "$chan/"
# The test changes the channel's files: the list names them, and nothing published describes them any more
# (the demo channel's manifest, indexes, patches and notes are the demo release's).
rm -rf "$chan"/Velquist_ver.manifest* "$chan"/Velquist_ver.files* "$chan"/Velquist_ver.patches* \
    "$chan"/Velquist_ver.notes* "$chan/patches" "$chan/.velquist-channel"
printf 'replaced by the update' >>"$chan/Velquist.exe"
printf '\r\n; updated\r\n' >>"$chan/Skin/default/Skin.ini"
# And a file the setup does not carry, which the uninstaller of a folder of its own removes all the same.
added=Skin/default/added-by-update.png
cp "$program_dir/Skin/default/logo.png" "$chan/$added"
mapfile -t listed < <(tr -d '\r' <"$chan/Velquist_ver.ini")
listed+=("$added")
(IFS=$'\n'; printf '%s' "${listed[*]}" | sed 's/$/\r/' | head -c -1) >"$chan/Velquist_ver.ini"
if [ "${VQ_E2E_SIGNED:-0}" = 1 ]; then
    [ -f "${VQ_E2E_SIGNING_KEY:-}" ] ||
        fail "this setup's updater has an update key: give VELQUIST_DEMO_SIGNING_KEY the matching private key file"
    [ -f "${VQ_E2E_SIGNER:-}" ] || fail "no velquist-channel at '${VQ_E2E_SIGNER:-}' (the velquist-channel target makes it)"
    if [ -n "${VQ_E2E_PUBLIC_KEY:-}" ]; then
        grep -qaF "$(tr -d '\r\n' <"$VQ_E2E_PUBLIC_KEY")" "$inst/update.exe" ||
            fail "the installed update.exe does not hold the public key of $VQ_E2E_PUBLIC_KEY"
    fi
    wine_wait 60 --dll-dir "$inst" "$VQ_E2E_SIGNER" sign --key "$(wine_path "$VQ_E2E_SIGNING_KEY")" \
        "$(wine_path "$chan")" ||
        fail "velquist-channel could not sign the channel"
fi
user=""
[ "$(id -u)" = 0 ] && user="user root;"
sed -e "s|@USER@|$user|" -e "s|@WORK@|$work|g" -e "s|@PORT@|$port|" -e "s|@ROOT@|$chan|" -e "s|@CUT_PORT@|9|" \
    "$nginx_conf" >"$work/nginx.conf"
PATH="$PATH:/usr/sbin" timeout 900 nginx -p "$work" -c "$work/nginx.conf" >"$logs/nginx.log" 2>&1 &
xsession_track $!
wait_until 10 eval '(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null' ||
    { cat "$logs/nginx.log" "$work/nginx-error.log" >&2; fail "nginx did not start"; }
trap 'cp "$work"/nginx-*.log "$logs/" 2>/dev/null; winesession_cleanup' EXIT
update_installed
echo "   ${#listed[@]} lines listed; the client was stopped, updated and started again"

echo "-- install over it: only its own client is ended, the setup's files come back, config.ini stays"
printf '[Config]\r\nCloseType=1\r\n' >>"$inst/config.ini"
settings=$(md5sum <"$inst/config.ini")
other_client=$(start_other) || exit 1
# An update interrupted before its commit, whose files would otherwise be finished over the new ones.
mkdir -p "$inst/.update-staging/files"
printf 'state commit\n' >"$inst/.update-staging/journal"
cp "$chan/Velquist.exe" "$inst/.update-staging/files/Velquist.exe"
wine_wait 180 "$setup" /S || fail "the silent install over the running client ended with $?"
running "$client" && fail "the install left the installed client running"
running "$other_client" || fail "the install ended the client of another folder"
check_installed_files config.ini "$added"
[ "$(md5sum <"$inst/config.ini")" = "$settings" ] || fail "the install over it changed config.ini"
[ "$(link_target "$start_link")" = "$inst_win\\Velquist.exe" ] || fail "the Start-menu shortcut is not this install's"
[ "$(reg_value "$key" DisplayVersion)" = "$version" ] || fail "the uninstall entry is gone after the install over it"

echo "-- silent uninstall, its client running: this install's traces go, another's autostart value stays"
client=$(start_from_menu) || exit 1
[ "$(link_target "$(desktop_link)")" = "$inst_win\\Velquist.exe" ] || fail "the desktop shortcut is not this install's"
# The tray menu's form of the autostart command for this install (machine-wide, as the first run wrote
# it here) and for the other install (the user's own).
reg_set "HKLM\\$run_key" Velquist "\"$inst_win\\Velquist.exe \" /start"
reg_set "HKCU\\$run_key" Velquist "\"$other_win\\Velquist.exe \" /start"
mkdir -p "$(dirname "$user_config")"
printf '[CONFIG]\r\nStartup=0\r\n' >"$user_config"
settings=$(md5sum <"$inst/config.ini")
wine_wait 60 "$inst/uninstall.exe" /S || fail "the silent uninstall ended with $?"
wait_until 120 eval '! uninstaller_running' || fail "the uninstaller did not end"
running "$client" && fail "the uninstall left the client running"
running "$other_client" || fail "the uninstall ended the client of another folder"
check_kept_settings "$inst" "$settings" "the silent uninstall"
[ -n "$(reg_value "HKLM\\$run_key" Velquist)" ] && fail "this install's autostart value is left under HKLM"
[ "$(reg_value "HKCU\\$run_key" Velquist)" = "\"$other_win\\Velquist.exe \" /start" ] ||
    fail "the other install's autostart value was removed"
[ -f "$user_config" ] || fail "the silent uninstall removed the per-user settings"
wine_wait 60 reg delete "HKCU\\$run_key" /v Velquist /f || fail "cannot remove the other autostart value"
compare_snapshot "$work/before.txt" "$(kept_folder_lines)
> folder users/$(id -un)/AppData/Local/Velquist
> file users/$(id -un)/AppData/Local/Velquist/config.ini" "after the silent uninstall"
echo "   nothing left but the settings: config.ini in the program folder and the per-user copy"

echo "-- uninstall through its pages, config.ini the only settings: asked, No keeps it"
stop_process "$other_client"
rm -r "$(dirname "$user_config")"
wine_wait 180 "$setup" /S || fail "the silent install over the kept settings ended with $?"
check_installed_files config.ini
[ "$(md5sum <"$inst/config.ini")" = "$settings" ] || fail "the install over the kept settings changed config.ini"
uninstall_to_question
press Tab  # from Yes to No
press space
wait_until 120 eval '[ -z "$(reg_value "$key" InstallLocation)" ]' || fail "the uninstall answered No did not finish"
close_uninstaller
check_kept_settings "$inst" "$settings" "the uninstall answered No"
compare_snapshot "$work/before.txt" "$(kept_folder_lines)" "after the uninstall answered No"
mkdir -p "$(dirname "$user_config")"
printf '[CONFIG]\r\nStartup=0\r\n' >"$user_config"
echo "   the program folder holds config.ini alone"

echo "-- install and uninstall through their pages: the question removes the settings"
wine_run "$setup" </dev/null >>"$logs/wine.log" 2>&1 &
setup_runner=$!
xsession_track "$setup_runner"
win=$(xsession_wait_window '^Orrinda 安装' 60) || fail "the setup's window did not open"
press Return  # the folder page's Install
wait_until 120 eval 'reg_value "$key" EstimatedSize | grep -q .' || fail "the install through the pages did not finish"
sleep 2
shot windows-setup-finish.png
press Return  # Finish, with "run" ticked
xsession_wait_exit "$setup_runner" 30 || fail "the setup did not end at Finish"
client=$(wait_client "$inst/Velquist.exe") || exit 1
other_client=$(start_other) || exit 1
for link in "$start_link" "$(desktop_link)"; do
    [ "$(link_target "$link")" = "$other_win\\Velquist.exe" ] || fail "$link is not the other install's"
done
# The first run's form of this install's autostart command.
reg_set "HKLM\\$run_key" Velquist "$inst_win\\Velquist.exe"
[ -f "$inst/config.ini" ] && [ -f "$user_config" ] || fail "the settings to remove are not there"
uninstall_to_question
running "$client" && fail "the uninstaller asked before ending the client"
sleep 1
shot windows-uninstall-question.png
press Return  # Yes
wait_until 120 eval '[ ! -e "$inst" ]' || fail "the answer Yes left the program folder: $(find "$inst" | head)"
wait_until 30 eval '[ ! -e "$user_config" ]' || fail "the answer Yes kept the per-user settings"
close_uninstaller
running "$other_client" || fail "the uninstall ended the client of another folder"
for link in "$start_link" "$(desktop_link)"; do
    [ "$(link_target "$link")" = "$other_win\\Velquist.exe" ] || fail "the other install's $link was removed"
done
[ -n "$(reg_value "HKLM\\$run_key" Velquist)" ] && fail "this install's autostart value is left under HKLM"
stop_process "$other_client"
rm -f "$start_link" "$(desktop_link)"
compare_snapshot "$work/before.txt" - "after the uninstall through its pages"

echo "-- a folder chosen by the user that holds a file of theirs: the uninstaller removes only its own"
# NSIS reads /D= only unquoted, and Wine quotes an argument with a blank: a name without one.
mine="$xsession_tmp/我的程序"
mkdir -p "$mine"
printf 'mine\r\n' >"$mine/笔记.txt"
wine_wait 180 "$setup" /S "/D=$(wine_path "$mine")" || fail "the silent install into $mine ended with $?"
inst=$mine check_installed_files 笔记.txt
wine_wait 60 "$mine/uninstall.exe" /S || fail "the silent uninstall from $mine ended with $?"
wait_until 120 eval '! uninstaller_running' || fail "the uninstaller did not end"
[ "$(cd "$mine" && find . -mindepth 1)" = ./笔记.txt ] ||
    fail "the uninstall left more or less than the user's file: $(cd "$mine" && find . -mindepth 1)"
[ -z "$(reg_value "$key" InstallLocation)" ] || fail "the uninstall entry of $mine is left"
compare_snapshot "$work/before.txt" - "after the uninstall from $mine"
echo "-- two installs in two folders: each uninstall takes its own files and entry alone"
# One in the default folder, which the setup makes, with a file an update added; one in a folder the user
# made for it, empty at the install, where they put a file of theirs afterwards; then an install over the
# first, which takes the uninstall entry back from the second.
inst="$user_dir/AppData/Local/Programs/Velquist"
[ -e "$inst" ] && fail "$inst is left from before"
chosen="$xsession_tmp/选定的文件夹"
mkdir -p "$chosen"
chosen_win=$(wine_path "$chosen")
wine_wait 180 "$setup" /S "/D=$inst_win" || fail "the silent install into $inst_win ended with $?"
cp "$program_dir/Skin/default/logo.png" "$inst/$added"
wine_wait 180 "$setup" /S "/D=$chosen_win" || fail "the silent install into $chosen ended with $?"
[ "$(reg_value "$key" InstallLocation)" = "$chosen_win" ] || fail "the install into $chosen did not take the uninstall entry"
printf 'mine\r\n' >"$chosen/笔记.txt"
wine_wait 180 "$setup" /S "/D=$inst_win" || fail "the silent install over $inst_win ended with $?"
[ "$(reg_value "$key" InstallLocation)" = "$inst_win" ] || fail "the install over $inst_win did not take the uninstall entry back"
wine_wait 60 "$chosen/uninstall.exe" /S || fail "the silent uninstall from $chosen ended with $?"
wait_until 120 eval '! uninstaller_running' || fail "the uninstaller did not end"
[ "$(cd "$chosen" && find . -mindepth 1)" = ./笔记.txt ] ||
    fail "the uninstall from the folder the user made left more or less than their file: $(cd "$chosen" && find . -mindepth 1)"
[ "$(reg_value "$key" InstallLocation)" = "$inst_win" ] ||
    fail "the uninstall from $chosen removed the uninstall entry of the install in $inst_win"
check_installed_files "$added"
[ "$(link_target "$start_link")" = "$inst_win\\Velquist.exe" ] || fail "the uninstall from $chosen removed the other's shortcut"
wine_wait 60 "$inst/uninstall.exe" /S || fail "the silent uninstall from $inst_win ended with $?"
wait_until 120 eval '! uninstaller_running' || fail "the uninstaller did not end"
[ -e "$inst" ] && fail "the folder the setup made is left, installed over since: $(find "$inst" | head)"
compare_snapshot "$work/before.txt" - "after the uninstalls of two installs"
echo "   the user's folder and file stay, and each uninstall entry goes with its own install"

echo "-- a program folder past 300 characters: installed, started, updated without elevation, uninstalled"
# Its parents are there before; the setup makes the last folder and removes it again. The programs name
# such a folder by its 8.3 short form wherever a call takes no longer path (process starts, links,
# profiles). Wine's own process start (8.0) fails for a program this deep even by its short name (it looks
# the long name up again into a buffer of MAX_PATH and starts a garbled path): the finish page's "run", the
# shortcuts and the updater's restart of the client cannot work under Wine, so the test starts the programs
# as the Wine loader does, checks that the shortcuts name the client by a form that fits, and that the
# updater reports the restart it could not make.
inst="$xsession_tmp"
for part in 很长的路径名称第一层-abcdefghijklmnopqrstuvwxyz-0123456789-ABCDEFGHIJ \
    第二层文件夹-这个名字也相当长-abcdefghijklmnopqrstuvwxyz-0123456789 \
    第三层-用户自己的文件夹结构-ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghij \
    第四层-仍然更长的名字-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDE \
    第五层-最后一层上级文件夹-abcdefghijklmnopqrstuvwxyz; do
    inst+="/$part"
done
mkdir -p "$inst"
inst+=/程序文件夹-Velquist-客户端
inst_win=$(wine_path "$inst")
((${#inst_win} > 300)) || fail "the long folder $inst_win has only ${#inst_win} characters"
wine_wait 180 "$setup" /S "/D=$inst_win" || fail "the silent install into the long folder ended with $?"
check_installed_files
grep -q 'CreatedFolder=1' "$inst/uninstall.ini" || fail "the install record of the long folder: $(cat "$inst/uninstall.ini")"
[ "$(reg_value "$key" InstallLocation)" = "$inst_win" ] ||
    fail "the uninstall entry names $(reg_value "$key" InstallLocation), not the long folder"
client=$(start_directly "$inst") || exit 1
wait_until 20 test -f "$inst/config.ini" || fail "the client in the long folder wrote no config.ini"
wait_until 20 desktop_link >/dev/null || fail "the client in the long folder made no desktop shortcut"
# The autostart value and the links name the client by a form Windows can start, and that is this
# install's client.
names_client() {
    local unix
    [ -n "$2" ] && ((${#2} < 260)) || fail "$1 names '$2', which Windows cannot start"
    unix=$(wine_run winepath -u "$2" 2>/dev/null </dev/null | tr -d '\r')
    [ "$(realpath "$unix")" = "$(realpath "$inst/Velquist.exe")" ] || fail "$1 names $2 ($unix), not the long folder's client"
}
names_client "the first run's autostart value" "$(reg_value "HKLM\\$run_key" Velquist)$(reg_value "HKCU\\$run_key" Velquist)"
for link in "$start_link" "$(desktop_link)"; do
    names_client "$link" "$(link_target "$link")"
done
update_installed cannot-restart
wine_wait 60 "$inst/uninstall.exe" /S || fail "the silent uninstall from the long folder ended with $?"
wait_until 120 eval '! uninstaller_running' || fail "the uninstaller did not end"
running "$client" && fail "the uninstall left the long folder's client running"
[ "$(files_under "$inst" | tr '\n' ' ')" = "config.ini uninstall.ini " ] ||
    fail "the long folder holds more or less than its settings: $(files_under "$inst" | tr '\n' ' ')"
rm -r "$inst"
compare_snapshot "$work/before.txt" - "after the uninstall from the long folder"
echo "   installed, started, updated and uninstalled; shortcuts and autostart value of its own; settings kept"
echo "PASS: installed, started, updated, installed over, uninstalled five ways and from a long folder; nothing left but kept settings"
