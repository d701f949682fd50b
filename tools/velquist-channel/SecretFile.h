#pragma once
#include <string>

// Writing the private key file: a new file that only its owner can read and write (mode 0600; on Windows
// a protected access list that grants the owner alone). An existing file is never replaced, so a key in
// use cannot be lost by a second keygen.
namespace signer {

// Creates `path` (UTF-8) with `content`; false, with `error` set, when it exists or cannot be written.
bool WriteNewSecretFile(const std::string& path, const std::string& content, std::string* error);

}  // namespace signer
