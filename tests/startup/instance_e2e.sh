#!/usr/bin/env bash
# One client per user, however it is started: simultaneous starts, a stopped first instance, a channel
# left by a killed one, and a listener of another user where the channel would be.
#   instance_e2e.sh <program folder of the build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/xsession.sh"
built=$1
xsession_start --tray
py=$(command -v /usr/bin/python3 || command -v python3)

dir="$xsession_tmp/prog"
xsession_program_folder "$built" "$dir"
printf '[CONFIG]\r\nStartup=1\r\n' >"$dir/config.ini"

windows() { xdotool search --onlyvisible --name '^Orrinda$' 2>/dev/null | wc -l; }
running() { local n=0 p; for p in "$@"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done; echo "$n"; }
# Waits until exactly one of the pids runs and all others ended with code 0; leaves it in $left.
wait_one_left() {
    local i p
    for i in $(seq 300); do
        [ "$(running "$@")" -le 1 ] && break
        sleep 0.1
    done
    for p in "$@"; do
        if kill -0 "$p" 2>/dev/null; then
            left=$p
        else
            wait "$p" || fail "a start that handed over ended with $?"
        fi
    done
    [ "$(running "$@")" = 1 ] || fail "$(running "$@") clients run instead of one"
}
end_client() {
    kill -TERM "$1"
    xsession_wait_exit "$1" 20 || fail "client $1 did not end"
    for _ in $(seq 50); do [ "$(windows)" = 0 ] && return; sleep 0.1; done
    fail "a window stayed after the client ended"
}

echo "-- three starts at the same moment, ten times: one client, one window"
for round in $(seq 10); do
    "$dir/Velquist" & a=$!
    "$dir/Velquist" & b=$!
    "$dir/Velquist" & c=$!
    wait_one_left "$a" "$b" "$c"
    xsession_wait_window '^Orrinda$' 30 >/dev/null || fail "round $round: no window"
    sleep 0.3
    [ "$(windows)" = 1 ] || fail "round $round: $(windows) windows"
    end_client "$left"
done

echo "-- a stopped first instance: the second start waits for it, then hands over"
"$dir/Velquist" & first=$!
xsession_wait_window '^Orrinda$' 30 >/dev/null || fail "no window"
kill -STOP "$first"
"$dir/Velquist" & second=$!
sleep 4
kill -0 "$second" 2>/dev/null || fail "the second start gave up on a stopped instance"
[ "$(windows)" = 1 ] || fail "$(windows) windows while the first instance is stopped"
kill -CONT "$first"
xsession_wait_exit "$second" 20 || fail "the second start did not end after the first went on"
((xsession_exit_code == 0)) || fail "the second start ended with $xsession_exit_code"
"$dir/Velquist" & third=$!
xsession_wait_exit "$third" 20 || fail "a third start did not end"
sleep 0.3
[ "$(windows)" = 1 ] || fail "$(windows) windows after continuing"
kill -0 "$first" 2>/dev/null || fail "the first instance is gone"

echo "-- a client killed outright: the next start runs"
kill -KILL "$first"
wait "$first" 2>/dev/null
"$dir/Velquist" & next=$!
xsession_wait_window '^Orrinda$' 30 >/dev/null || fail "no window after a killed instance"
end_client "$next"

echo "-- a listener of another user where the channel would be: passed over, the client starts"
unset XDG_RUNTIME_DIR
export TMPDIR="$xsession_tmp/tmp"
chmod 755 "$xsession_tmp"
mkdir -p "$TMPDIR" && chmod 1777 "$TMPDIR"
squat="$TMPDIR/velquist-$(id -u)"
mkdir -m 0777 "$squat" && chown 65534:65534 "$squat"
channel="$squat/velquist-$(printf %s "$dir" | sha256sum | cut -c1-24)"
log="$xsession_tmp/foreign.log"
touch "$log" && chmod 666 "$log"
setpriv --reuid=65534 --regid=65534 --clear-groups "$py" "$here/foreign_listener.py" "$channel" "$log" &
xsession_track $!
for _ in $(seq 50); do grep -q listening "$log" && break; sleep 0.1; done
grep -q listening "$log" || fail "the foreign listener did not start"
"$dir/Velquist" & own=$!
xsession_wait_window '^Orrinda$' 30 >/dev/null || fail "no window beside a foreign listener"
kill -0 "$own" 2>/dev/null || fail "the client ended beside a foreign listener"
grep -q connection "$log" && fail "the client talked to another user's listener"
[ -d "$squat.1" ] || fail "the client's own folder is not the next name"
"$dir/Velquist" & again=$!
xsession_wait_exit "$again" 20 || fail "a second start beside the foreign listener did not end"
((xsession_exit_code == 0)) || fail "the second start ended with $xsession_exit_code"
[ "$(windows)" = 1 ] || fail "$(windows) windows beside the foreign listener"
end_client "$own"
echo "instance e2e: all passed"
