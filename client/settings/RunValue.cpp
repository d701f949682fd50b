#include "RunValue.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "AsciiText.h"
#include "FailureTrace.h"
#include "platform/paths.h"

namespace velquist {

namespace {

std::string AsText(const RegData& data) {
    if (const auto* text = std::get_if<std::string>(&data)) return *text;
    return std::to_string(std::get<std::int32_t>(data));
}

// A number from text: the whole text (blanks around it aside) must be a 32-bit signed integer.
std::optional<std::int32_t> AsNumber(const RegData& data) {
    if (const auto* number = std::get_if<std::int32_t>(&data)) return *number;
    const auto value =
        ParseInteger(TrimBlanks(std::get<std::string>(data)), std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

}  // namespace

namespace {

const char* RootName(platform::RootKey root) {
    switch (root) {
        case platform::RootKey::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case platform::RootKey::CurrentUser:
            return "HKEY_CURRENT_USER";
        case platform::RootKey::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
    }
    return "?";
}

std::optional<platform::RegistryKey> OpenKey(platform::RootKey root, const std::string& subKey) {
    std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(root, subKey);
    if (!key) {
        trace::Report(trace::Area::Autostart, std::string("cannot open ") + RootName(root) + "\\" + subKey +
                                                  ": " + platform::LastErrorText());
    }
    return key;
}

}  // namespace

bool SetRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName,
                 const RegData& data, std::int32_t type) {
    std::optional<platform::RegistryKey> key = OpenKey(root, subKey);
    if (!key) return false;
    bool written = false;
    if (type == kRegSz) {
        written = key->SetString(valueName, AsText(data));
    } else if (type == kRegDword) {
        if (std::optional<std::int32_t> number = AsNumber(data)) written = key->SetDword(valueName, *number);
    }
    // Any other type writes nothing. The key closes here.
    if (!written) {
        trace::Report(trace::Area::Autostart, std::string("cannot set ") + valueName + " in " +
                                                  RootName(root) + "\\" + subKey + ": " +
                                                  platform::LastErrorText());
    }
    return written;
}

bool DeleteRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName) {
    std::optional<platform::RegistryKey> key = OpenKey(root, subKey);
    if (!key) return false;
    return key->DeleteValue(valueName);
}

bool SetAutostartValue(const std::string& subKey, const std::string& data) {
    if (SetRegValue(platform::RootKey::LocalMachine, subKey, kRunValueName, data, kRegSz)) {
        // One entry is enough: a per-user one from an earlier start without the right would start a second
        // client.
        if (std::optional<platform::RegistryKey> user =
                platform::RegistryKey::Open(platform::RootKey::CurrentUser, subKey);
            user && user->GetString(kRunValueName)) {
            user->DeleteValue(kRunValueName);
        }
        return true;
    }
    trace::Report(trace::Area::Autostart,
                  "the machine-wide autostart entry cannot be written; writing it for this user");
    return SetRegValue(platform::RootKey::CurrentUser, subKey, kRunValueName, data, kRegSz);
}

bool DeleteAutostartValue(const std::string& subKey) {
    bool gone = true;
    for (platform::RootKey root : {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser}) {
        std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(root, subKey);
        if (!key || !key->GetString(kRunValueName)) continue;
        if (!key->DeleteValue(kRunValueName) && key->GetString(kRunValueName)) {
            trace::Report(trace::Area::Autostart, std::string("cannot remove ") + kRunValueName + " from " +
                                                      RootName(root) + "\\" + subKey + ": " +
                                                      platform::LastErrorText());
            gone = false;
        }
    }
    return gone;
}

}  // namespace velquist
