#!/usr/bin/env bash
# Both programs through the real accessibility bus, as a screen reader meets them: a private D-Bus session
# with the AT-SPI bus and registry, a private X display with a window manager and a tray host, the demo
# portal on the build's portal address (127.0.0.1:8411, where the client's pages and the updater's version
# list always come from). atspi_client.py reads the client's accessible tree, presses its buttons through
# their accessibility actions, drives Tab, Enter, Esc and the tab keys with xdotool and reads the focus from
# the tree; atspi_wizard.py does the same for the updater's wizard.
#   e2e_accessibility.sh <program folder of the build> <folder of the demo portal>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1 tools_dir=$2

# Debian's Python, where python3-pyatspi installs the bindings (a python3 of its own earlier on the PATH
# would not see them).
atspi_python=/usr/bin/python3
xsession_require dbus-daemon:dbus dbus-send:dbus
for pair in /usr/libexec/at-spi-bus-launcher:at-spi2-core /usr/libexec/at-spi2-registryd:at-spi2-core; do
    [ -x "${pair%%:*}" ] || fail "missing ${pair%%:*} (install ${pair#*:}); scripts/install-deps installs it"
done
"$atspi_python" -c 'import pyatspi' 2>/dev/null ||
    fail "missing pyatspi for $atspi_python (install python3-pyatspi); scripts/install-deps installs it"
[ -x "$tools_dir/velquist-portal" ] || fail "no demo portal in $tools_dir"
# The client shows its pages from the build's portal address; the demo portal serves them there.
port=8411
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
port_free() { ! port_taken; }
wait_until 60 port_free || fail "127.0.0.1:$port, the build's portal address, is taken by another program"

xsession_start --tray
mkdir -p "$XDG_CONFIG_DIRS/autostart"

# A session bus of this test alone, and on it the accessibility bus with its registry.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$xsession_tmp/session-bus"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$xsession_tmp/dbus.log" 2>&1 &
bus=$!
xsession_track "$bus"
bus_answers() { dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1; }
xsession_wait_for 30 "$bus" bus_answers || { cat "$xsession_tmp/dbus.log" >&2; fail "the session bus did not start"; }
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$xsession_tmp/atspi.log" 2>&1 &
launcher=$!
xsession_track "$launcher"
a11y_answers() {
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        grep -q 'unix:'
}
xsession_wait_for 30 "$launcher" a11y_answers || { cat "$xsession_tmp/atspi.log" >&2; fail "the AT-SPI bus did not start"; }
# Qt speaks to the bus whether or not a screen reader has switched it on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"

# No version list on it (an empty update folder, whatever channel the build made): the wizard's check has
# one answer to look for.
mkdir -p "$xsession_tmp/no-channel"
"$tools_dir/velquist-portal" --port "$port" --update-root "$xsession_tmp/no-channel" --quit-after 300 \
    >"$xsession_tmp/portal.log" 2>&1 &
xsession_track $!
wait_until 30 port_taken || { cat "$xsession_tmp/portal.log" >&2; fail "the demo portal did not start"; }

dir="$xsession_tmp/program"
xsession_program_folder "$built" "$dir"
"$dir/Velquist" >"$xsession_tmp/client.log" 2>&1 &
pid=$!
xsession_track "$pid"
main=$(xsession_wait_window '^Orrinda$' 60) || { cat "$xsession_tmp/client.log" >&2; fail "no main window"; }

# Where the client may keep its settings: the quit dialog asks only while there are none.
export VQ_CONFIG_FILES="$dir/config.ini:$XDG_CONFIG_HOME/Velquist/config.ini"
"$atspi_python" "$here/atspi_client.py" "$pid" "$main" "${@:3}" || {
    cat "$xsession_tmp/client.log" >&2
    fail "the client as a screen reader meets it"
}

# The updater's wizard from the same program folder, asking the same portal.
cp "$built/update" "$dir/"
"$dir/update" >"$xsession_tmp/update.log" 2>&1 &
updater=$!
xsession_track "$updater"
"$atspi_python" "$here/atspi_wizard.py" "$updater" || {
    cat "$xsession_tmp/update.log" >&2
    fail "the updater's wizard as a screen reader meets it"
}
echo "accessibility e2e: all passed"
