// The registry operations on a key of the test's own under HKEY_CURRENT_USER.
#include <gtest/gtest.h>

#include "RunValue.h"
#include "platform/registry.h"
#include "platform/win32/textconv.h"
#include "support.h"

// The module's type numbers.
namespace {
// The type numbers SetRegValue takes. The tests check that they are stored as REG_SZ and
// REG_DWORD.
constexpr std::int32_t kTypeText = velquist::kRegSz;
constexpr std::int32_t kTypeNumber = velquist::kRegDword;
}  // namespace

#include <windows.h>

using platform::RootKey;
using velquist::DeleteRegValue;
using velquist::SetRegValue;

namespace {

// Converts UTF-8 to UTF-16 through the path conversion.
std::wstring Wide(const std::string& utf8) { return U8(utf8).wstring(); }

// Each test gets its own key, named with the process id so that concurrent runs do not share
// values. TearDown closes the handle and then deletes the key with everything under it.
class RegistryWindows : public ::testing::Test {
protected:
    void SetUp() override {
        subKey_ = "Software\\VelquistOsTest-" + std::to_string(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(subKey_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        ::RegCloseKey(key_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(subKey_).c_str());
    }

    // Type and raw bytes of a value as stored, read through the A-form call; nullopt when absent.
    std::optional<std::pair<DWORD, std::string>> RawA(const char* name) const {
        // The first query passes no buffer and only reports the type and byte size. The second
        // query reads into a buffer of that size.
        DWORD type = 0, size = 0;
        if (::RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::string bytes(size, '\0');
        ::RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        // The second call sets size to the bytes it actually wrote.
        bytes.resize(size);
        return std::make_pair(type, bytes);
    }
    // A text value as the system keeps it, in UTF-16.
    std::wstring StoredWide(const wchar_t* name) const {
        DWORD size = 0;
        ::RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size);
        // size is in bytes, so halving it gives UTF-16 units, including any stored terminator.
        std::wstring text(size / sizeof(wchar_t), L'\0');
        ::RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
        text.resize(size / sizeof(wchar_t));
        return text;
    }

    std::string subKey_;
    HKEY key_ = nullptr;
};

TEST_F(RegistryWindows, TextIsStoredAsAnsiBytesWithoutTerminatingZero) {
    std::vector<std::string> texts = {"C:\\Program Files\\Velquist\\Velquist.exe",
                                      "\"D:\\Tools\\Velquist.exe \" /start"};
    // 936 is the Simplified Chinese code page. Only there do the Chinese texts convert to ANSI
    // bytes without loss.
    if (::GetACP() == 936) {
        texts.push_back("C:\\奥林达 客户端\\Velquist.exe");
        texts.push_back("\"C:\\奥林达 客户端\\Velquist.exe \" /start");
    } else {
        ADD_FAILURE() << "no Chinese code page (ACP " << ::GetACP() << "): Chinese texts not checked";
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        SetRegValue(RootKey::CurrentUser, subKey_, "Velquist", text, kTypeText);
        auto raw = RawA("Velquist");
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->first, static_cast<DWORD>(REG_SZ));
        std::string bytes = raw->second;
        if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();  // the A-form read may add one
        EXPECT_EQ(bytes, platform::win::ToAnsi(text));
        // The call is given the text's length without a terminating zero; the system itself adds one when
        // the byte after the counted data is a zero, as it is here. Nothing else may be stored.
        std::wstring stored = StoredWide(L"Velquist");
        if (!stored.empty() && stored.back() == L'\0') stored.pop_back();
        EXPECT_EQ(stored, Wide(text));
        auto key = platform::RegistryKey::Open(RootKey::CurrentUser, subKey_);
        ASSERT_TRUE(key);
        // Reading under a name that differs only in letter case relies on registry value names
        // being matched without regard to case.
        EXPECT_EQ(key->GetString("velquist"), text);
    }
}

TEST_F(RegistryWindows, NumbersAndOtherTypes) {
    SetRegValue(RootKey::CurrentUser, subKey_, "Number", std::int32_t{-5}, kTypeNumber);
    auto raw = RawA("Number");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->first, static_cast<DWORD>(REG_DWORD));
    // -5 as a 32-bit two's-complement number, stored little-endian.
    EXPECT_EQ(raw->second, std::string("\xFB\xFF\xFF\xFF", 4));
    SetRegValue(RootKey::CurrentUser, subKey_, "FromText", std::string("258"), kTypeNumber);
    // The text is parsed as a number: 258 is 0x102, stored as 02 01 00 00.
    EXPECT_EQ(RawA("FromText")->second, std::string("\x02\x01\x00\x00", 4));
    // Each of these type numbers stores nothing, so the value stays absent.
    for (std::int32_t type : {0, 2, 3, 7}) {
        SetRegValue(RootKey::CurrentUser, subKey_, "Velquist", std::string("x"), type);
        EXPECT_FALSE(RawA("Velquist")) << type;
    }
}

TEST_F(RegistryWindows, DeleteOfAMissingValueChangesNothing) {
    SetRegValue(RootKey::CurrentUser, subKey_, "Other", std::string("keep"), kTypeText);
    SetRegValue(RootKey::CurrentUser, subKey_, "Velquist", std::string("go"), kTypeText);
    DeleteRegValue(RootKey::CurrentUser, subKey_, "Missing");
    EXPECT_TRUE(RawA("Other"));
    EXPECT_TRUE(RawA("Velquist"));
    // The name is matched without regard to case, so "VELQUIST" removes "Velquist" while "Other"
    // stays.
    DeleteRegValue(RootKey::CurrentUser, subKey_, "VELQUIST");
    EXPECT_FALSE(RawA("Velquist"));
    // substr(0, 4) drops any terminator the A-form read adds.
    EXPECT_EQ(RawA("Other")->second.substr(0, 4), "keep");
}

TEST_F(RegistryWindows, MissingKeyIsNeverCreated) {
    std::string missing = subKey_ + "\\Missing";
    EXPECT_FALSE(platform::RegistryKey::Open(RootKey::CurrentUser, missing));
    // Setting and deleting on a missing key must not create it. The open that follows checks that
    // it still does not exist.
    SetRegValue(RootKey::CurrentUser, missing, "Velquist", std::string("x"), kTypeText);
    DeleteRegValue(RootKey::CurrentUser, missing, "Velquist");
    HKEY probe = nullptr;
    EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(missing).c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
}

}  // namespace
