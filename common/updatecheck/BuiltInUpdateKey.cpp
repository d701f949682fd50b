#include "SignatureCheck.h"
#include "velquist/BuildConfig.h"

namespace updater {

// Alone in its library (vq_updatekey): a program that defines this function in a file of its own links that
// key instead, and the library's copy is then never taken from the archive (tests/updater/CMakeLists.txt
// builds the updater with a test key this way).
const char* BuiltInUpdatePublicKey() { return velquist::build::kUpdatePublicKey; }

}  // namespace updater
