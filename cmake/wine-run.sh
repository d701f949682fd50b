#!/bin/bash
# Runs a cross-built Windows executable under 64-bit Wine, quietly and without a display. Uses
# $WINEPREFIX when it is set (scripts/test-windows prepares one); otherwise a throw-away prefix that is
# removed again, together with its wineserver, when the program ends.
set -u
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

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

# The programs target Chinese Windows: Wine takes its ANSI code page (936, GBK) from this locale name,
# whether or not the locale is installed here.
wine_env=(env "LANG=${VELQUIST_WINE_LOCALE:-zh_CN.UTF-8}" "LC_ALL=${VELQUIST_WINE_LOCALE:-zh_CN.UTF-8}")

own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/vq-wine.XXXXXX")
    export WINEPREFIX="$own_prefix"
    "${wine_env[@]}" "$wine_bin" wineboot -i >/dev/null 2>&1 </dev/null
fi

"${wine_env[@]}" "$wine_bin" "$@"
status=$?

if [ -n "$own_prefix" ]; then
    WINEPREFIX="$own_prefix" "$wineserver_bin" -k >/dev/null 2>&1
    WINEPREFIX="$own_prefix" "$wineserver_bin" -w >/dev/null 2>&1
    rm -rf "$own_prefix"
fi
exit $status
