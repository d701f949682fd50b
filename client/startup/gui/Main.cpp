#include "Main.h"

#include <QApplication>
#include <QString>

#include <memory>

#include "Fonts.h"
#include "InstanceChannel.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "Shell.h"
#include "Translations.h"
#include "WebEngineEnvironment.h"
#include "frmMain.h"
#include "mdlRegistry.h"
#include "modGlobal.h"
#include "modRWIni.h"
#include "platform/paths.h"

namespace velquist {

namespace {

const QString kSkinDamaged = QStringLiteral("皮肤文件损坏，请重新下载本程序！");
const QString kTitle = QStringLiteral("Orrinda");

// What a second start asks of this one: the main window shown maximized, also when it sits in the tray.
void ShowMaximized(frmMain& window) {
    window.ShowFromTray();
    if (window.Status() != 1) window.SetWindowsStatus(1);
    window.raise();
    window.activateWindow();
}

}  // namespace

int Main(int /*argc*/, char** argv) {
    InstallFailureTraceLogging();
    PrepareWebEngineEnvironment();
    // The client reads no command line: Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setOrganizationName(QStringLiteral("Orrinda"));
    // The client lives on in the tray; only ExitProgram ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    InstallStandardTranslations(app);

    // Hand-over to a running instance: it shows its window, this start ends without touching anything.
    InstanceChannel channel(QString::fromStdString(AppPath()));
    const InstanceChannel::Claim claim = channel.ClaimOrHandOver();
    if (claim == InstanceChannel::Claim::HandedOver || claim == InstanceChannel::Claim::NoAnswer) return 0;
    frmMain* mainWindow = nullptr;
    if (claim == InstanceChannel::Claim::Owner) {
        channel.Listen([&mainWindow] {
            if (mainWindow != nullptr) ShowMaximized(*mainWindow);
        });
    }

    SkinName = "default";

    // First run: autostart entry, then the settings file that marks the run as done. Startup says "1" only
    // when an autostart entry was really written, so the menu's check mark never claims one that is not.
    if (!platform::FileExists(ConfigIniPath())) {
        const std::string exe = AppPath() + platform::PathSeparator() + ClientExeName();
        const bool autostart = SetAutostartValue(kRunKey, exe);
        WriteConfigIni("CONFIG", "Startup", autostart ? "1" : "0");
    }

    if (!platform::FileExists(SkinIniPath())) {
        MessageBox::Show(nullptr, kSkinDamaged, kTitle, QMessageBox::Critical, QMessageBox::Ok);
        return 1;
    }

    SelectedTab = 1;

    Shell shell;
    auto window = std::make_unique<frmMain>(&shell);
    mainWindow = window.get();
    shell.SetMainWindow(mainWindow);
    window->show();
    const int code = QApplication::exec();
    mainWindow = nullptr;
    return code;
}

}  // namespace velquist
