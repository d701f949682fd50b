#!/bin/bash
# check_signature.sh FILE CA_PEM SIGNER_NAME [TSA_CA_PEM]: FILE carries an Authenticode signature with SHA-256
# digests by the certificate named SIGNER_NAME, which osslsigncode verifies against the CA, and a copy of
# FILE with one byte changed no longer verifies. With TSA_CA_PEM the signature carries an RFC 3161 timestamp
# that verifies against it; without, none. Prints osslsigncode's report on a failure.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
file=$1 ca=$2 signer=$3 tsa_ca=${4:-}
name=$(basename "$file")
[ -f "$file" ] || fail "no $file to check the signature of"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vq-signature.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

verify() {
    local tsa=()
    [ -n "$tsa_ca" ] && tsa=(-TSA-CAfile "$tsa_ca")
    osslsigncode verify -CAfile "$ca" "${tsa[@]}" -in "$1" >"$scratch/verify.log" 2>&1 &&
        grep -q "Signature verification: ok" "$scratch/verify.log"
}
verify "$file" || { cat "$scratch/verify.log" >&2; fail "$name: the signature does not verify against the test CA"; }
grep -qiE "digest algorithm *: *SHA256" "$scratch/verify.log" ||
    { cat "$scratch/verify.log" >&2; fail "$name: not signed with SHA-256 digests"; }
grep -qF "$signer" "$scratch/verify.log" ||
    { cat "$scratch/verify.log" >&2; fail "$name: not signed by $signer"; }
if [ -n "$tsa_ca" ]; then
    grep -q "Timestamp Server Signature verification: ok" "$scratch/verify.log" ||
        { cat "$scratch/verify.log" >&2; fail "$name: no timestamp that verifies"; }
elif ! grep -q "Timestamp is not available" "$scratch/verify.log"; then
    cat "$scratch/verify.log" >&2
    fail "$name: timestamped, though no timestamp server was set"
fi

# One byte changed in the middle of the file breaks the signature.
python3 - "$file" "$scratch/changed" <<'PY' || fail "cannot change a byte of $file"
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
PY
! cmp -s "$file" "$scratch/changed" || fail "the copy of $name was not changed"
if verify "$scratch/changed"; then
    fail "$name with one byte changed still verifies"
fi
echo "signed and checked: $name"
