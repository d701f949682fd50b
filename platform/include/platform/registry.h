#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// Predefined root keys, with the values Windows gives them.
enum class RootKey : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};

// An opened registry key; closed when the object goes. On Linux only the Run key exists, realised as the
// XDG autostart folder (LocalMachine: first folder of $XDG_CONFIG_DIRS, default /etc/xdg; CurrentUser:
// $XDG_CONFIG_HOME, default ~/.config; both + "/autostart"): one value is one "<name>.desktop" file whose
// Exec starts the value's command and which keeps the data as written. The key opens when that folder, or
// while it is missing its parent, may be written to; the folder itself is made on the first write. Value
// names ignore letter case on both systems.
class RegistryKey {
public:
    // Opens an existing key with full access; never creates one. nullopt when it cannot be opened.
    static std::optional<RegistryKey> Open(RootKey root, std::string_view subKey);

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    // REG_SZ: data stored as given (converted to the ANSI code page on Windows), no terminating zero.
    bool SetString(std::string_view valueName, std::string_view data);
    // REG_DWORD: four bytes.
    bool SetDword(std::string_view valueName, std::int32_t data);
    // Reads a REG_SZ value back exactly as written; nullopt when absent.
    std::optional<std::string> GetString(std::string_view valueName) const;
    bool DeleteValue(std::string_view valueName);

private:
    struct Impl;
    explicit RegistryKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
