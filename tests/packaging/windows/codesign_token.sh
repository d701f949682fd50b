#!/bin/bash
# The signing key on a PKCS#11 token (SoftHSM standing in for a hardware token or a cloud HSM), with an
# RFC 3161 timestamp from a server on 127.0.0.1, through the build's own signing step (cmake/SignFile.cmake):
# the signed copy of EXE verifies against the throw-away CA, timestamp included, and breaks with one changed
# byte; the PIN shows nowhere; when the timestamp server is gone, signing fails and leaves the file as it was.
#   codesign_token.sh CODESIGN_CONFIG KEY_DIR EXE
# CODESIGN_CONFIG (written by velquist_write_codesign_config) names SoftHSM's module, the key
# pkcs11:token=velquist-test;object=codesign, KEY_DIR/codesign.pem, KEY_DIR/pin.txt and the timestamp server.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
config=$1 keys=$2 exe=$3
here=$(cd "$(dirname "$0")" && pwd)
sign_script="$here/../../../cmake/SignFile.cmake"
for tool in osslsigncode:osslsigncode softhsm2-util:softhsm2 python3:python3 openssl:openssl cmp:diffutils; do
    command -v "${tool%%:*}" >/dev/null ||
        fail "${tool%%:*} is missing: install the Debian package ${tool#*:} (scripts/install-deps does)"
done
[ -f /usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so ] ||
    fail "OpenSSL's PKCS#11 engine is missing: install the Debian package libengine-pkcs11-openssl"
[ -f "$exe" ] || fail "no $exe to sign"
module=$(sed -nE 's/^set\(VELQUIST_CODESIGN_PKCS11_MODULE \[==\[(.*)\]==\]\)$/\1/p' "$config")
[ -f "$module" ] || fail "SoftHSM's PKCS#11 module $module is missing: install the Debian package softhsm2"
url=$(sed -nE 's/^set\(VELQUIST_CODESIGN_TIMESTAMP_URL \[==\[(.*)\]==\]\)$/\1/p' "$config")
port=${url#http://127.0.0.1:}
port=${port%%/*}
[[ $port =~ ^[0-9]+$ ]] || fail "the timestamp server $url is not on 127.0.0.1"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "something already listens on port $port, where the test's timestamp server goes"
fi

signer="Zantelle test code signing"
bash "$here/make_test_certificate.sh" "$keys" "$signer" || fail "the test certificate could not be made"
cd "$keys" || exit 1
umask 077

echo "-- the key on a token"
mkdir -p softhsm/tokens
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$keys/softhsm/tokens" \
    >softhsm/softhsm2.conf
export SOFTHSM2_CONF="$keys/softhsm/softhsm2.conf"
openssl rand -hex 8 >pin.txt
pin=$(cat pin.txt)
softhsm2-util --init-token --free --label velquist-test --pin "$pin" --so-pin "$(openssl rand -hex 8)" \
    >softhsm/init.log 2>&1 || { cat softhsm/init.log >&2; fail "the SoftHSM token could not be made"; }
openssl pkcs8 -topk8 -nocrypt -in codesign.key -out codesign.p8 &&
    softhsm2-util --import codesign.p8 --token velquist-test --label codesign --id 01 --pin "$pin" \
        >softhsm/import.log 2>&1 || { cat softhsm/import.log >&2; fail "the key could not be put on the token"; }
# From here on the key is on the token alone.
rm -f codesign.p8 codesign.key codesign.p12

echo "-- a timestamp server on port $port"
openssl req -newkey rsa:2048 -nodes -subj "/CN=Velquist test timestamps" -keyout tsa.key -out tsa.csr 2>/dev/null &&
    printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=critical,timeStamping" >tsa.ext &&
    openssl x509 -req -days 2 -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile tsa.ext \
        -out tsa.pem 2>/dev/null || fail "the timestamp server's certificate could not be made"
echo 01 >tsa.serial
cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $keys/tsa.serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
python3 "$here/timestamp_server.py" "$keys" "$port" 120 2>tsa.log &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null; wait "$tsa_pid" 2>/dev/null' EXIT
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.2
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { cat tsa.log >&2; fail "the timestamp server did not start"; }

echo "-- signed through the token, timestamped"
name=$(basename "$exe")
cp "$exe" "$keys/$name"
cmake "-DCODESIGN_CONFIG=$config" "-DFILE=$keys/$name" -P "$sign_script" >sign.log 2>&1 ||
    { cat sign.log tsa.log >&2; fail "$name could not be signed with the key on the token"; }
! grep -qF "$pin" sign.log || fail "signing printed the token's PIN"
bash "$here/check_signature.sh" "$keys/$name" ca.pem "$signer" ca.pem || exit 1

echo "-- the timestamp server gone"
kill "$tsa_pid"
wait "$tsa_pid" 2>/dev/null
cp "$exe" "$keys/unsigned-$name"
if cmake "-DCODESIGN_CONFIG=$config" "-DFILE=$keys/unsigned-$name" -P "$sign_script" >sign-fails.log 2>&1; then
    fail "signing said it succeeded without its timestamp server"
fi
grep -qF "Cannot sign" sign-fails.log || { cat sign-fails.log >&2; fail "the failed signing does not say so"; }
cmp -s "$exe" "$keys/unsigned-$name" || fail "the failed signing changed $name"
[ ! -e "$keys/unsigned-$name.signing" ] || fail "the failed signing left $name.signing behind"
echo "PASS"
