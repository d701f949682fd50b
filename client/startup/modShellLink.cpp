/*
 * Creates one shortcut of the given kind by calling a shortcut maker with a folder relative to the
 * Programs folder. The three-argument overload uses the platform's maker, and the other takes a
 * maker from the caller. Each failed attempt is reported to the failure trace under Shortcuts and
 * is otherwise ignored.
 */
#include "modShellLink.h"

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

void CreateShellLink(std::int32_t kind, const std::string& linkName, const std::string& target) {
    CreateShellLink(kind, linkName, target, &platform::fCreateShellLink);
}

void CreateShellLink(std::int32_t kind, const std::string& linkName, const std::string& target,
                     const ShellLinkMaker& maker) {
    // Every shortcut gets no arguments, the private flag set and the Programs folder as its
    // parent; a result of 0 counts as a failure.
    auto make = [&](const char* folder) {
        const std::int32_t made = maker(folder, linkName, target, "", true, kParent);
        if (made == 0) {
            trace::Report(trace::Area::Shortcuts,
                          "no shortcut " + linkName + " to " + target + " in " + kParent + "\\" + folder);
        }
        return made;
    };
    switch (kind) {
        case 1:
            // The kDesktopEnglish folder is tried only when the kDesktopChinese one fails, so a
            // first success stops there.
            if (make(kDesktopChinese) == 0) make(kDesktopEnglish);
            break;
        case 2:
            make("启动");
            break;
        case 3:
            make(".");
            break;
        case 4:
            make("..");
            break;
        // An unknown kind creates nothing and reports nothing.
        default:
            break;
    }
}

}  // namespace velquist
