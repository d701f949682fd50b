#!/bin/bash
# Makes the Windows setup signed as a release build signs it, with a throw-away CA and code-signing
# certificate made here, checks every signature with osslsigncode against that CA (and that one changed byte
# breaks it), then runs the setup end to end under Wine (setup_wine.sh, which also checks the installed
# uninstaller's signature).
#   signed_setup_wine.sh CODESIGN_CONFIG KEY_DIR HELPER SETUP WORK_DIR -- E2E_SCRIPT ARGS... -- MAKE_SETUP...
# CODESIGN_CONFIG names KEY_DIR/codesign.p12 and KEY_DIR/password.txt, which this script makes; MAKE_SETUP
# is the build's command that makes SETUP in WORK_DIR, told to sign with CODESIGN_CONFIG and to carry
# KEY_DIR/setup-stop-client.exe, the signed copy of HELPER.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
[ $# -ge 7 ] && [ "$6" = -- ] || fail "usage: $0 CODESIGN_CONFIG KEY_DIR HELPER SETUP WORK_DIR -- E2E... -- MAKE_SETUP..."
config=$1 keys=$2 helper=$3 setup=$4 work=$5
shift 6
e2e=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do e2e+=("$1"); shift; done
[ $# -gt 1 ] || fail "no command that makes the setup after the second --"
shift
make_setup=("$@")
here=$(cd "$(dirname "$0")" && pwd)

for tool in osslsigncode:osslsigncode python3:python3 cmp:diffutils; do
    command -v "${tool%%:*}" >/dev/null ||
        fail "${tool%%:*} is missing: install the Debian package ${tool#*:} (scripts/install-deps does)"
done
[ -x "$helper" ] || fail "no setup helper at $helper (the setup-stop-client target makes it)"

echo "-- a throw-away CA and code-signing certificate"
signer="Zantelle test code signing"
bash "$here/make_test_certificate.sh" "$keys" "$signer" || fail "the test certificate could not be made"
grep -qF "$keys/codesign.p12" "$config" || fail "$config does not sign with $keys/codesign.p12"

echo "-- the signed setup"
cp "$helper" "$keys/setup-stop-client.exe"
cmake "-DCODESIGN_CONFIG=$config" "-DFILE=$keys/setup-stop-client.exe" -P "$here/../../../cmake/SignFile.cmake" ||
    fail "the setup's helper could not be signed"
rm -f "$setup"
"${make_setup[@]}" >"$keys/make-setup.log" 2>&1 || { cat "$keys/make-setup.log" >&2; fail "the signed setup was not made"; }
# The password is read from its file and shows nowhere.
! grep -qFf "$keys/password.txt" "$keys/make-setup.log" || fail "making the setup printed the certificate's password"

for file in "$work/stripped/Velquist.exe" "$work/stripped/update.exe" "$keys/setup-stop-client.exe" "$setup"; do
    bash "$here/check_signature.sh" "$file" "$keys/ca.pem" "$signer" || exit 1
done

# The setup's executables are the signed ones; the installed uninstaller is checked after the install.
export VQ_E2E_CODESIGN_CA="$keys/ca.pem" VQ_E2E_CODESIGN_SIGNER="$signer"
exec bash "${e2e[@]}"
