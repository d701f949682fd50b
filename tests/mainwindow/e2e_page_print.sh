#!/usr/bin/env bash
# The page's print with a real window manager and the system's print dialog, under LANG=C: Ctrl+P on the
# page opens the dialog (in Chinese), whose "print to file (PDF)" writes the page with its text as text
# (read back with pdftotext). A cancelled dialog writes nothing.
#   e2e_page_print.sh <program folder of the build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1
command -v pdftotext >/dev/null 2>&1 || fail "pdftotext is missing: install poppler-utils (scripts/install-deps)"

xsession_start
dir="$xsession_tmp/program"
mkdir -p "$dir"
cp -r "$built/." "$dir/"

# The client under LANG=C, whatever the system.s locale.
LANG=C LC_ALL=C LANGUAGE= "$dir/Velquist" &
xsession_track $!
win=$(xsession_wait_window '^Orrinda$' 60) || fail "no main window"
read -r x y w h <<<"$(xsession_geometry "$win")"

# The id of the visible window titled exactly $1 (xdotool's own patterns miss Chinese titles), waiting up
# to $2 seconds.
window_named() {
    local i id
    for i in $(seq $(($2 * 5))); do
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    return 1
}

# The page area shows the portal's page, or the client's own when no portal answers: both say 门户.
print_dialog() {
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    xdotool mousemove $((x + 400)) $((y + 500)) click 1
    sleep 1
    xdotool key ctrl+p
    window_named 打印 10
}

echo "-- Ctrl+P opens the print dialog; cancelled, it writes nothing"
dialog=""
for _ in $(seq 6); do dialog=$(print_dialog) && break; done
[ -n "$dialog" ] || fail "Ctrl+P opened no print dialog"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key --window "$dialog" Escape
for _ in $(seq 100); do window_named 打印 1 >/dev/null || break; sleep 0.2; done
window_named 打印 1 >/dev/null && fail "the dialog stayed open"
[ -z "$(find "$HOME" -name '*.pdf')" ] || fail "a cancelled print wrote $(find "$HOME" -name '*.pdf')"

echo "-- printed to a PDF file, the page's text is in it"
dialog=$(print_dialog) || fail "Ctrl+P opened no print dialog the second time"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key --window "$dialog" Return
wait_until 60 bash -c "[ -n \"\$(find '$HOME' -name '*.pdf' -size +0)\" ]" || fail "no PDF was written"
pdf=$(find "$HOME" -name '*.pdf' | head -n 1)
wait_until 30 bash -c "pdftotext '$pdf' - 2>/dev/null | grep -q 门户" ||
    fail "the PDF holds no page text: $(pdftotext "$pdf" - 2>&1 | head -c 300)"
echo "page print e2e: all passed"
