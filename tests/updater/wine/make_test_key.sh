#!/bin/bash
# Makes the key pair of the updater's test build (tests/updater/CMakeLists.txt): OUT_DIR gets
# test-update.key, a velquist-channel key file readable by its owner alone that signs the test channels,
# test-update.pub, the public key in base64, and TestUpdateKey.cpp, which builds that public key into the
# test copy of update.exe in place of the build's. Ed25519 keys are made by openssl: the last 32 bytes of a
# private key in DER are its seed, which is what velquist-channel keeps; those of a public key, the key.
#   make_test_key.sh OUT_DIR
set -euo pipefail
out=$1
command -v openssl >/dev/null || { echo "make_test_key.sh: openssl is missing: install the Debian package openssl" >&2; exit 1; }
mkdir -p "$out"
umask 077
der="$out/test-update.der"
trap 'rm -f "$der"' EXIT
openssl genpkey -algorithm ed25519 -outform DER -out "$der"
seed=$(tail -c 32 "$der" | base64 -w0)
public=$(openssl pkey -inform DER -in "$der" -pubout -outform DER | tail -c 32 | base64 -w0)
[ ${#seed} = 44 ] && [ ${#public} = 44 ] || { echo "make_test_key.sh: openssl made no Ed25519 key" >&2; exit 1; }
printf 'velquist-sign secret key 1\n%s\n' "$seed" >"$out/test-update.key"
umask 022
printf '%s\n' "$public" >"$out/test-update.pub"
cat >"$out/TestUpdateKey.cpp" <<CPP
// Made by tests/updater/wine/make_test_key.sh: the test build's update key, in place of BuiltInUpdateKey.cpp.
#include "SignatureCheck.h"

namespace updater {

const char* BuiltInUpdatePublicKey() { return "$public"; }

}  // namespace updater
CPP
