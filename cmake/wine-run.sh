#!/bin/bash
# Runs a cross-built Windows executable under 64-bit Wine, quietly and (unless --display) without a display.
#   wine-run.sh [--display] [--captured] [--locale-dir DIR] [--dll-dir DIR]... program [arguments...]
# --display keeps $DISPLAY, for the end-to-end tests on a private X display (tests/lib/winesession.sh).
# --captured hands the program's output on only once it has ended (ctest's runs): a console host that Wine
# starts for a child may outlive the program holding its output, and ctest would wait for it for good.
# Each --dll-dir (a Linux folder) goes on WINEPATH, where Windows looks for DLLs after the program's own
# folder: the compiler's runtime and Qt's DLLs for test executables built outside the program folder.
# Uses $WINEPREFIX when it is set (scripts/test-windows prepares one); otherwise a throw-away prefix
# that is removed again, together with its wineserver, when the program ends.
#
# The programs target Chinese Windows, so Wine runs in a zh_CN locale, from which it takes the ANSI code
# page 936 (GBK). The locale must exist on the Linux side too, or Wine cannot map Chinese file names; when
# the system lacks it, it is compiled once into DIR (glibc's LOCPATH). When it can be neither found nor
# made, nothing runs: the script fails saying why. $VELQUIST_WINE_LOCALE overrides the choice.
set -u
keep_display=0
captured=0
export WINEDEBUG=-all
# Wine hands a Windows program the variables of the Linux side except Qt's own (QT_*), which it takes
# from WINEQT_* instead; ctest and the scripts set QT_QPA_PLATFORM and the like for the program.
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_')
# Qt on Windows sends its messages to the debugger's channel unless told to use the standard streams,
# where ctest and the scripts read them.
export WINEQT_FORCE_STDERR_LOGGING="${WINEQT_FORCE_STDERR_LOGGING:-1}"
# No Mono or Gecko install prompts: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

locale_dir=""
dll_dirs=""
while [ $# -gt 1 ]; do
    case "$1" in
        --display) keep_display=1; shift ;;
        --captured) captured=1; shift ;;
        --locale-dir) locale_dir=$2; shift 2 ;;
        --dll-dir) dll_dirs="${dll_dirs:+$dll_dirs;}Z:${2//\//\\}"; shift 2 ;;
        *) break ;;
    esac
done
((keep_display)) || unset DISPLAY
unset WAYLAND_DISPLAY
if [ -n "$dll_dirs" ]; then
    export WINEPATH="${WINEPATH:+$WINEPATH;}$dll_dirs"
fi

wine_bin=""
for candidate in wine64 /usr/lib/wine/wine64 /usr/lib64/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine_bin=$(command -v "$candidate")
        break
    fi
done
if [ -z "$wine_bin" ]; then
    echo "wine-run.sh: no wine64 found" >&2
    exit 127
fi
wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver)

wine_locale=${VELQUIST_WINE_LOCALE:-}
if [ -z "$wine_locale" ]; then
    if locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
        wine_locale=zh_CN.UTF-8
    elif [ -n "$locale_dir" ] && command -v localedef >/dev/null 2>&1 && [ -e /usr/share/i18n/locales/zh_CN ]; then
        if [ ! -e "$locale_dir/zh_CN.UTF-8/LC_CTYPE" ]; then
            mkdir -p "$locale_dir"
            # Built beside and moved into place, so that tests started side by side never see half of it.
            staging=$(mktemp -d "$locale_dir/.build.XXXXXX")
            if localedef -i zh_CN -f UTF-8 "$staging/zh_CN.UTF-8" >/dev/null 2>&1; then
                mv -T "$staging/zh_CN.UTF-8" "$locale_dir/zh_CN.UTF-8" 2>/dev/null || true
            fi
            rm -rf "$staging"
        fi
        if [ -e "$locale_dir/zh_CN.UTF-8/LC_CTYPE" ]; then
            export LOCPATH="$locale_dir"
            wine_locale=zh_CN.UTF-8
        fi
    fi
    # Another locale would give the programs another code page: the Chinese names and texts would not
    # survive it, and the tests of them would prove nothing.
    if [ -z "$wine_locale" ]; then
        why="localedef could not compile it into ${locale_dir:-a folder (none given with --locale-dir)}"
        command -v localedef >/dev/null 2>&1 && [ -e /usr/share/i18n/locales/zh_CN ] ||
            why="the zh_CN locale definition or localedef is missing: install locales (scripts/install-deps does)"
        echo "wine-run.sh: no zh_CN.UTF-8 locale for Wine: $why" >&2
        exit 1
    fi
fi
# Set for Wine alone: this shell need not (and, with LOCPATH, cannot) switch to the locale itself.
wine=(env LANG="$wine_locale" LC_ALL="$wine_locale" "$wine_bin")

own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/vq-wine.XXXXXX")
    export WINEPREFIX="$own_prefix"
    "${wine[@]}" wineboot -i >/dev/null 2>&1 </dev/null
    # Qt 6 runs on Windows 10 and later; Debian's Wine says Windows 7 unless told otherwise.
    "${wine[@]}" reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1 </dev/null
fi

if ((captured)); then
    output=$(mktemp "${TMPDIR:-/tmp}/vq-wine-out.XXXXXX")
    errors=$(mktemp "${TMPDIR:-/tmp}/vq-wine-err.XXXXXX")
    hand_on() {
        cat "$output"
        cat "$errors" >&2
        rm -f "$output" "$errors"
    }
    trap 'hand_on; exit 143' TERM INT
    "${wine[@]}" "$@" >"$output" 2>"$errors"
    status=$?
    hand_on
else
    "${wine[@]}" "$@"
    status=$?
fi

if [ -n "$own_prefix" ]; then
    "$wineserver_bin" -k >/dev/null 2>&1
    "$wineserver_bin" -w >/dev/null 2>&1
    rm -rf "$own_prefix"
fi
exit $status
