#include "Shortcuts.h"

#include "FailureTrace.h"
#include "platform/shelllink.h"

namespace velquist {

namespace {

// The folders are relative to the Start menu's Programs folder, written with two backslashes at each
// separator, and passed exactly so.
constexpr const char* kParent = "$(Programs)";
constexpr const char* kDesktopChinese = "..\\\\..\\\\桌面";
constexpr const char* kDesktopEnglish = "..\\\\..\\\\Desktop";

}  // namespace

void CreateShortcut(ShortcutPlace place, const std::string& linkName, const std::string& target) {
    CreateShortcut(place, linkName, target, &platform::fCreateShellLink);
}

void CreateShortcut(ShortcutPlace place, const std::string& linkName, const std::string& target,
                    const ShortcutMaker& maker) {
    auto make = [&](const char* folder) {
        const std::int32_t made = maker(folder, linkName, target, "", true, kParent);
        if (made == 0) {
            trace::Report(trace::Area::Shortcuts,
                          "no shortcut " + linkName + " to " + target + " in " + kParent + "\\" + folder);
        }
        return made;
    };
    switch (place) {
        case ShortcutPlace::Desktop:
            if (make(kDesktopChinese) == 0) make(kDesktopEnglish);
            break;
        case ShortcutPlace::StartupFolder:
            make("启动");
            break;
        case ShortcutPlace::Programs:
            make(".");
            break;
        case ShortcutPlace::StartMenu:
            make("..");
            break;
        default:
            break;
    }
}

}  // namespace velquist
