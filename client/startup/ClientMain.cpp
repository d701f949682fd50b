#include "ClientMain.h"

#include <QApplication>
#include <QString>

#include <memory>

#include "Autostart.h"
#include "ClientSettings.h"
#include "ClientState.h"
#include "Fonts.h"
#include "InstanceChannel.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "PageEngine.h"
#include "ProgramPaths.h"
#include "ShellController.h"
#include "Translations.h"
#include "platform/paths.h"

namespace velquist {

namespace {

const QString kSkinDamaged = QStringLiteral("皮肤文件损坏，请重新下载本程序！");
const QString kTitle = QStringLiteral("Orrinda");

// What a second start asks of this one: the main window shown maximized, also when it sits in the tray.
void showMaximized(MainWindow& window) {
    window.showFromTray();
    if (!window.isMaximizedAboveTaskbar()) window.maximizeAboveTaskbar();
    window.raise();
    window.activateWindow();
}

}  // namespace

int clientMain(int /*argc*/, char** argv) {
    InstallFailureTraceLogging();
    preparePageEngine();
    // The client reads no command line: Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setOrganizationName(QStringLiteral("Orrinda"));
    // The client lives on in the tray; only exitProgram ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    InstallStandardTranslations(app);

    // Hand-over to a running instance: it shows its window, this start ends without touching anything.
    InstanceChannel channel(QStringLiteral("velquist"), QString::fromStdString(ProgramFolder()));
    const InstanceChannel::Claim claim = channel.claimOrHandOver();
    if (claim == InstanceChannel::Claim::HandedOver || claim == InstanceChannel::Claim::NoAnswer) return 0;
    MainWindow* mainWindow = nullptr;
    if (claim == InstanceChannel::Claim::Owner) {
        channel.listen([&mainWindow] {
            if (mainWindow != nullptr) showMaximized(*mainWindow);
            return true;
        });
    }

    SkinName = "default";

    // First run: autostart entry, then the settings file that marks the run as done. Startup says "1" only
    // when an autostart entry was really written, so the menu's check mark never claims one that is not.
    if (!ClientSettings::exist())
        ClientSettings::setStartupEnabled(Autostart::enable(Autostart::firstRunCommand()));

    if (!platform::FileExists(SkinIniPath())) {
        MessageBox::Show(nullptr, kSkinDamaged, kTitle, QMessageBox::Critical, QMessageBox::Ok);
        return 1;
    }

    SelectedTab = 1;

    // Outlives every page of the windows below and goes before the application.
    PageEngine pageEngine;
    ShellController shell;
    auto window = std::make_unique<MainWindow>(&shell);
    mainWindow = window.get();
    shell.setMainWindow(mainWindow);
    window->show();
    shell.startUpdateChecks();
    const int code = QApplication::exec();
    mainWindow = nullptr;
    return code;
}

}  // namespace velquist
