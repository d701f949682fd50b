#!/usr/bin/env bash
# The Debian package for real: made from this build by cpack, checked by lintian, installed with apt-get,
# the client started from the menu entry's Exec line by an ordinary (throw-away) user on a private X
# display with a tray host against the demo portal, then once by root, and purged: nothing of it may be
# left outside the users' homes. Needs root (or password-less sudo).
#   deb_e2e.sh BUILD_DIR TOOLS_DIR OUT_DIR PORTAL_BASE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../lib/xsession.sh"
build=$1 tools=$2 out=$3 portal_base=$4

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        exec sudo -n bash "$0" "$@"
    fi
    fail "the package test installs with apt-get and adds a throw-away user: run it as root or with password-less sudo"
fi
xsession_require cpack:cmake dpkg-shlibdeps:dpkg-dev lintian:lintian apt-get:apt useradd:passwd \
    userdel:passwd readelf:binutils hardening-check:devscripts
export PATH="$PATH:/usr/sbin:/sbin"
export DEBIAN_FRONTEND=noninteractive

prefix=/opt/velquist
menu=/usr/share/applications/Orrinda.desktop
if dpkg-query -W -f='${Status}' velquist 2>/dev/null | grep -q 'installed'; then
    fail "velquist is installed on this machine; this test would purge it: remove it first"
fi
[ ! -e "$prefix" ] || fail "$prefix exists on this machine; this test would install over it"
port=${portal_base##*:}
port=${port%%/*}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, the portal address this build was configured with"
fi

xsession_start --tray || fail "no X session"
chmod 755 "$xsession_tmp"
work="$xsession_tmp/work"
mkdir -p "$work" "$out"

user="vqdeb$$"
home="$xsession_tmp/$user"
installed=0 user_added=0
client_pids=()
finish() {
    local pid
    for pid in "${client_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${client_pids[@]}"; do xsession_wait_exit "$pid" 10 || kill -KILL "$pid" 2>/dev/null; done
    if ((installed)); then
        apt-get purge -y velquist >>"$out/apt.log" 2>&1 || echo "could not purge velquist: see $out/apt.log" >&2
    fi
    if ((user_added)); then
        for pid in $(pgrep -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        userdel "$user" 2>/dev/null || echo "could not delete the user $user" >&2
    fi
    xsession_cleanup
}
trap finish EXIT

echo "-- the package: made by cpack from this build"
rm -rf "$out/cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$out"/cpack/velquist_*.deb)
((${#debs[@]} == 1)) && [ -f "${debs[0]}" ] || fail "cpack made no velquist_<version>_amd64.deb: $(ls "$out/cpack")"
deb=${debs[0]}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# A package of the stand-in test build says so.
name="velquist_${version}_amd64"
[ "$(sed -n 's/^VELQUIST_PAGE_ENGINE:STRING=//p' "$build/CMakeCache.txt")" = standin ] && name+=-standin
[ "$(basename "$deb")" = "$name.deb" ] || fail "$(basename "$deb") is not $name.deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "velquist $version amd64" ] ||
    fail "control: $(field Package) $(field Version) $(field Architecture)"
depends=$(field Depends)
for needed in libqt6webenginewidgets6 libqt6core6 libsodium23 libqt6webenginecore6-bin fonts-arphic-uming; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

echo "-- its files: the program folder, the menu entry, the icons, the copyright"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$work/contents"
for path in "$prefix/Velquist" "$prefix/update" "$prefix/Velquist.png" "$prefix/Skin/default/Skin.ini" "$menu" \
    /usr/share/icons/hicolor/16x16/apps/velquist.png /usr/share/icons/hicolor/48x48/apps/velquist.png \
    /usr/share/icons/hicolor/256x256/apps/velquist.png /usr/share/doc/velquist/copyright \
    /usr/share/doc/velquist/changelog.gz; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
unexpected=$(grep -vE "^(/opt|/opt/velquist(/.*)?|/usr|/usr/share|/usr/share/(applications|doc|lintian|icons)(/.*)?)$" "$work/contents")
[ -z "$unexpected" ] || fail "the package installs elsewhere: $unexpected"
grep -qE "^$prefix/(config\.ini|\.update-staging)" "$work/contents" && fail "the package carries a run's leftovers"
mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for exe in Velquist update; do
    sections=$(readelf -SW "$work/unpacked$prefix/$exe")
    grep -q '\.symtab\|\.debug_info' <<<"$sections" && fail "$exe is not stripped"
    grep -q '\.note\.vs_version_info' <<<"$sections" || fail "stripping took $exe's version note away"
done
# An optimised build is what ships, hardened as Debian's own packages are; a Debug build is not.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
hardened=0
[[ "$build_type" =~ ^(Release|RelWithDebInfo)$ ]] && hardened=1
if ((hardened)); then
    echo "-- hardening-check: the packaged executables are hardened"
    # hardening-check sees fortify only in a checked call (__memcpy_chk and the like); a program whose every
    # such libc call the compiler proved in bounds has none. That answer counts when every compile of the
    # build had the fortify flag.
    compiles=$(grep -c '"command":' "$build/compile_commands.json")
    fortified=$(grep '"command":' "$build/compile_commands.json" | grep -c -- '-D_FORTIFY_SOURCE=[23]')
    ((compiles > 0 && fortified == compiles)) ||
        fail "only $fortified of the $build_type build's $compiles compiles had -D_FORTIFY_SOURCE"
    # Control-flow protection is left out: Debian 12's C library start files carry no CET marking, so no
    # program linked there shows it, Debian's own included. (Its short option is also that of bind now.)
    proven='^ Fortify Source functions: no, only unprotected functions found!$'
    for exe in Velquist update; do
        hardening-check --nocfprotection "$work/unpacked$prefix/$exe" >"$out/hardening-$exe.log" 2>&1 && continue
        missing=$(grep -E '^ [^:]+: no(,|$)' "$out/hardening-$exe.log" | grep -v '(ignored)$' | grep -vE "$proven")
        [ -z "$missing" ] && grep -qE "$proven" "$out/hardening-$exe.log" ||
            { cat "$out/hardening-$exe.log" >&2; fail "hardening-check finds $exe of a $build_type build not hardened"; }
    done
else
    echo "-- hardening: a ${build_type:-plain} build is not hardened (Release and RelWithDebInfo builds are)"
fi

echo "-- lintian: no errors, and no hardening tag on a hardened build"
# The hardening tags are of the info level.
lintian --fail-on error --display-level '>=info' "$deb" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log" >&2; fail "lintian reports errors"; }
grep -q '^E:' "$out/lintian.log" && { cat "$out/lintian.log" >&2; fail "lintian reports errors"; }
if ((hardened)) && grep -q ' hardening-' "$out/lintian.log"; then
    cat "$out/lintian.log" >&2
    fail "lintian finds the package of a $build_type build not hardened"
fi
grep -v "^running with root" "$out/lintian.log" | sed "s/^/lintian: /"

echo "-- installed with apt-get by root"
useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user" ||
    fail "useradd could not add the throw-away user"
user_added=1
mkdir -p "$home/Desktop" "$home/runtime"
chmod 700 "$home/runtime"
chown -R "$user:$user" "$home"
snapshot() {
    find /opt /usr /etc /var/lib \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path "$xsession_tmp" \) -prune \
        -o -printf '%y %p\n' 2>/dev/null | sort
}
snapshot >"$work/before"
cp "$deb" "$work/"
installed=1
apt-get install -y "$work/$(basename "$deb")" >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; fail "apt-get could not install the package"; }
dpkg-query -W -f='${Status}' velquist | grep -q 'install ok installed' || fail "dpkg does not know velquist as installed"
[ -x "$prefix/Velquist" ] && [ -x "$prefix/update" ] || fail "no programs in $prefix"
[ "$(stat -c '%U %a' "$prefix" "$prefix/Velquist")" = "$(printf 'root 755\nroot 755')" ] ||
    fail "owners and modes in $prefix: $(stat -c '%n %U %a' "$prefix" "$prefix/Velquist")"
grep -qx 'Icon=velquist' "$menu" || fail "the menu entry names no theme icon"
exec_line=$(sed -n 's/^Exec=//p' "$menu" | sed 's/ %[fFuUik]//g')
[ "$exec_line" = "$prefix/Velquist" ] || fail "the menu entry's Exec line is '$exec_line'"

# A server of the test before may still be going away.
wait_until 20 eval '! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null' || fail "something still listens on port $port"
"$tools/velquist-portal" --port "$port" --quit-after 250 >"$work/portal.log" 2>&1 &
xsession_track $!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

# Waits for the client's main window, its tray icon and the first portal page's load beacon (sent by the
# page's script once it has loaded); $1 names who runs it.
expect_running_client() {
    local loads=$2
    xsession_wait_window '^Orrinda$' 90 >/dev/null || fail "$1: no main window"
    local panel icon=""
    panel=$(xdotool search --classname panel 2>/dev/null | head -n 1)
    [ -n "$panel" ] || fail "no tray host on the display"
    for _ in $(seq 100); do
        xwininfo -id "$panel" -tree 2>/dev/null | grep -q '"Velquist"' && icon=yes && break
        sleep 0.2
    done
    [ -n "$icon" ] || fail "$1: no tray icon in the tray host"
    for _ in $(seq 150); do
        (($(grep -c '^POST /loaded/' "$work/portal.log") > loads)) && return 0
        sleep 0.2
    done
    fail "$1: the portal page did not load (portal log: $(tail -n 5 "$work/portal.log"))"
}

echo "-- an ordinary user starts the client from the menu entry's Exec line"
setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" \
    LOGNAME="$user" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    QTWEBENGINE_CHROMIUM_FLAGS="${VQ_DEB_CHROMIUM_FLAGS:---disable-gpu}" \
    sh -c "exec $exec_line" >"$work/client-user.log" 2>&1 &
client_pids+=($!)
expect_running_client "the user's client" 0
sleep 2
import -window root "$out/linux-installed.png" 2>/dev/null || echo "note: no screenshot" >&2
[ -f "$home/.config/Velquist/config.ini" ] || fail "the user's settings are not in ~/.config/Velquist/config.ini"
[ -f "$home/.local/share/applications/Orrinda.desktop" ] || fail "the client made no Start-menu shortcut"

echo "-- the user's updater leaves the package's folder to the package manager: nothing stopped or changed"
opt_before=$(find "$prefix" -printf '%P %s %T@\n' | sort)
list_request='^GET /soft/Velquist/Velquist_ver\.ini(\?[^ ]*)? 200$'
lists_before=$(grep -cE "$list_request" "$work/portal.log")
# The updater's debug messages name each status line it shows.
setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" \
    LOGNAME="$user" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    QT_LOGGING_RULES="velquist.update.debug=true" "$prefix/update" >"$work/update-user.log" 2>&1 &
updater_pid=$!
client_pids+=("$updater_pid")
xsession_accept_update 3 >/dev/null || fail "the user's updater did not open"
sleep 2
import -window root "$out/update-package-managed.png" 2>/dev/null || echo "note: no screenshot" >&2
# It got as far as the update: the portal served it the version list, and what it shows is the refusal
# of a package install (a failed check, or another refusal, shows something else).
(($(grep -cE "$list_request" "$work/portal.log") > lists_before)) ||
    fail "the portal served the user's updater no version list (portal log: $(tail -n 5 "$work/portal.log"))"
status=$(sed -n 's/^velquist\.update: status: //p' "$work/update-user.log" | tail -n 1)
[ "$status" = "此副本由软件包管理器升级。" ] ||
    { cat "$work/update-user.log" >&2; fail "the user's updater shows '$status', not that the package manager updates this copy"; }
kill -0 "${client_pids[0]}" 2>/dev/null || fail "the user's updater stopped the client of a package install"
kill -0 "$updater_pid" 2>/dev/null || fail "the user's updater ended instead of saying why it cannot update"
[ "$(find "$prefix" -printf '%P %s %T@\n' | sort)" = "$opt_before" ] || fail "the user's updater changed $prefix"
kill -TERM "$updater_pid"
xsession_wait_exit "$updater_pid" 20 || fail "the user's updater did not end on SIGTERM"
unset 'client_pids[1]'
kill -TERM "${client_pids[0]}"
xsession_wait_exit "${client_pids[0]}" 20 || fail "the user's client did not end on SIGTERM"
client_pids=()

echo "-- root starts it too: its autostart entry for every user and its settings in $prefix"
loads=$(grep -c '^POST /loaded/' "$work/portal.log")
mkdir -p "$work/root-home" "$work/root-runtime"
chmod 700 "$work/root-runtime"
env -i PATH=/usr/bin:/bin HOME="$work/root-home" XDG_RUNTIME_DIR="$work/root-runtime" DISPLAY="$DISPLAY" \
    LANG=C.UTF-8 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    sh -c "exec $exec_line" >"$work/client-root.log" 2>&1 &
client_pids+=($!)
expect_running_client "root's client" "$loads"
kill -TERM "${client_pids[0]}"
xsession_wait_exit "${client_pids[0]}" 20 || fail "root's client did not end on SIGTERM"
client_pids=()
[ -f /etc/xdg/autostart/Velquist.desktop ] || fail "root's client wrote no autostart entry in /etc/xdg/autostart"
[ -f "$prefix/config.ini" ] || fail "root's client wrote no config.ini in $prefix"

echo "-- purged: nothing of it left outside the homes"
apt-get purge -y velquist >>"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; fail "apt-get could not purge velquist"; }
installed=0
dpkg-query -W -f='${Status}' velquist 2>/dev/null | grep -q 'ok installed' && fail "velquist is still installed"
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || { cat "$work/left" >&2; fail "the purge left the file system changed"; }
echo "deb e2e: all passed ($(basename "$deb"))"
