#!/usr/bin/env bash
# Runs tst_PageGuard on a private X display with a stand-in for the system's URL opener: an xdg-open
# first on PATH that only logs its arguments.
#   e2e_page_guard.sh <tst_PageGuard executable>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
xsession_start
bin="$xsession_tmp/opener"
mkdir -p "$bin"
export VQ_OPENER_LOG="$xsession_tmp/opener.log"
for name in xdg-open gio kde-open kde-open5 gnome-open exo-open sensible-browser x-www-browser; do
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' "$VQ_OPENER_LOG" >"$bin/$name"
    chmod +x "$bin/$name"
done
export PATH="$bin:$PATH"
unset BROWSER DEFAULT_BROWSER
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
"$1"
