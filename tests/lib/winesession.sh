# Shared by the end-to-end scripts of the Windows build: the private X display of xsession.sh (window
# manager, tray host) with a fresh Wine prefix on it, set to Windows 10 and a Chinese locale (code page
# 936), and the Windows programs run in it. Clean-up (the wineserver, then the display) runs on exit.
#   source tests/lib/winesession.sh; winesession_start [--tray]; wine_run program.exe args...

winesession_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$winesession_lib/xsession.sh"
winesession_wine_run=$(cd "$winesession_lib/../../cmake" && pwd)/wine-run.sh

winesession_cleanup() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    xsession_cleanup
}

# Runs a Windows program (a Linux path, or a name Wine knows: reg, cmd) on the display, in the prefix.
wine_run() {
    "$winesession_wine_run" --display --locale-dir "$winesession_locale_dir" "$@"
}

# The Windows path (Z:\...) of a Linux path.
wine_path() {
    local p
    p=$(realpath -m "$1")
    echo "Z:${p//\//\\}"
}

# Starts the display (with --tray a tray host) and a fresh prefix in it; fails naming what to install.
winesession_start() {
    xsession_require wine:wine wineserver:wine
    xsession_start "$@"
    trap winesession_cleanup EXIT
    # The Windows programs use Qt's Windows platform; xcb is the Linux programs' choice.
    unset QT_QPA_PLATFORM
    export WINEPREFIX="$xsession_tmp/wineprefix" WINEDEBUG=-all
    # The compiled zh_CN locale outlives the test when the build names a place for it.
    winesession_locale_dir=${VQ_WINE_LOCALE_DIR:-"$xsession_tmp/wine-locale"}
    wine_run wineboot -i >/dev/null 2>&1 </dev/null || fail "wineboot failed in $WINEPREFIX"
    wine_run reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1 </dev/null ||
        fail "cannot set Wine's Windows version"
    # The drive of the user's folders, as a Linux path (for the shortcuts and settings checks).
    winesession_user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
}

# Lays out a copy of the Windows program folder built at $1 into $2 (made as needed).
winesession_program_folder() {
    local built=$1 dir=$2
    mkdir -p "$dir"
    cp -r "$built/." "$dir/"
}

# The icons that Wine's explorer docks into the tray host $1 for the tray icons of Windows programs (of any
# program: explorer's own too), one window id a line.
winesession_docked_icons() {
    xwininfo -id "$1" -tree 2>/dev/null | awk '/"explorer.exe"/ {print $1}'
}

# Prints the docked icon in the tray host $1 that shows the picture $2 (the PNG the program gives its tray
# icon), and fails when none does: each docked icon's pixels are compared with the picture laid over the
# icon's background (the colour of its top-left pixel), wherever in the icon it is drawn.
winesession_tray_icon() {
    local panel=$1 picture=$2 id shot expected w h background found
    for id in $(winesession_docked_icons "$panel"); do
        shot="$xsession_tmp/docked-$id.png"
        expected="$xsession_tmp/docked-$id-expected.png"
        import -window "$id" "$shot" 2>/dev/null || continue
        read -r w h < <(identify -format '%w %h\n' "$shot" 2>/dev/null) || continue
        background=$(convert "$shot" -format '%[pixel:p{0,0}]' info: 2>/dev/null) || continue
        convert "$picture" -background "$background" -flatten "$expected" 2>/dev/null || continue
        # The best place of the picture in the icon, and how many pixels differ there.
        found=$(compare -metric AE -fuzz 6% -subimage-search "$shot" "$expected" null: 2>&1 | awk '{print $1}')
        [ "$found" = 0 ] && { echo "$id"; return 0; }
    done
    return 1
}
