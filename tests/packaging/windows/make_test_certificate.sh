#!/bin/bash
# make_test_certificate.sh KEY_DIR SIGNER_NAME: a throw-away CA (ca.pem) and a code-signing certificate
# issued by it to SIGNER_NAME (codesign.pem, key codesign.key), and both in codesign.p12, whose password is
# the first line of password.txt. Valid for two days; for tests only.
set -eu
keys=$1 signer=$2
for tool in openssl:openssl; do
    command -v "${tool%%:*}" >/dev/null || {
        echo "FAIL: ${tool%%:*} is missing: install the Debian package ${tool#*:} (scripts/install-deps does)" >&2
        exit 1
    }
done
rm -rf "$keys"
mkdir -p "$keys"
cd "$keys"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velquist test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$signer" -keyout codesign.key -out codesign.csr 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >codesign.ext
openssl x509 -req -days 2 -in codesign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile codesign.ext \
    -out codesign.pem 2>/dev/null
openssl rand -hex 16 >password.txt
openssl pkcs12 -export -in codesign.pem -inkey codesign.key -certfile ca.pem -passout file:password.txt \
    -out codesign.p12
