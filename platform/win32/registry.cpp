// The registry through advapi32's A-form calls: keys are only opened (full access), never created.
#include "platform/registry.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/win32/textconv.h"

namespace platform {

struct RegistryKey::Impl {
    HKEY key = nullptr;
    ~Impl() {
        if (key) ::RegCloseKey(key);
    }
};

namespace {

HKEY RootHandle(RootKey root) {
    switch (root) {
        case RootKey::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case RootKey::CurrentUser:
            return HKEY_CURRENT_USER;
        case RootKey::LocalMachine:
            return HKEY_LOCAL_MACHINE;
    }
    return nullptr;
}

}  // namespace

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;

RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RootKey root, std::string_view subKey) {
    HKEY parent = RootHandle(root);
    if (!parent) return std::nullopt;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(parent, win::ToAnsi(subKey).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegistryKey(std::move(impl));
}

bool RegistryKey::SetString(std::string_view valueName, std::string_view data) {
    if (!impl_) return false;
    // The text's bytes in the ANSI code page, without a terminating zero.
    std::string bytes = win::ToAnsi(data);
    return ::RegSetValueExA(impl_->key, win::ToAnsi(valueName).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegistryKey::SetDword(std::string_view valueName, std::int32_t data) {
    if (!impl_) return false;
    return ::RegSetValueExA(impl_->key, win::ToAnsi(valueName).c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

std::optional<std::string> RegistryKey::GetString(std::string_view valueName) const {
    if (!impl_) return std::nullopt;
    std::string name = win::ToAnsi(valueName);
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(impl_->key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    if (::RegQueryValueExA(impl_->key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                           &got) != ERROR_SUCCESS)
        return std::nullopt;
    std::string ansi(buffer.data(), got);
    while (!ansi.empty() && ansi.back() == '\0') ansi.pop_back();
    return win::FromAnsi(ansi);
}

bool RegistryKey::DeleteValue(std::string_view valueName) {
    if (!impl_) return false;
    return ::RegDeleteValueA(impl_->key, win::ToAnsi(valueName).c_str()) == ERROR_SUCCESS;
}

}  // namespace platform
