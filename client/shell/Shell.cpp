#include "Shell.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "TerminationWatcher.h"
#include "WebBrowser.h"
#include "frmAD.h"
#include "frmAbout.h"
#include "frmMain.h"
#include "frmMenu.h"
#include "frmQuit.h"
#include "modGlobal.h"
#include "modRWIni.h"
#include "platform/paths.h"

namespace velquist {

Shell::Shell(QObject* parent) : QObject(parent) {
    connect(&tray_, &TrayIcon::ShowRequest, this, &Shell::ShowMainWindow);
    connect(&tray_, &TrayIcon::MenuRequest, this, &Shell::PopupMainMenuFromTray);
    termination_ = new TerminationWatcher(this);
    connect(termination_, &TerminationWatcher::TerminationRequested, this, &Shell::ExitProgram);
    // The end of the session (or any other quit of the event loop) leaves no tray icon behind either.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &Shell::ExitProgram);
    }
}

Shell::~Shell() {
    delete menu_.data();
    delete dialogOwner_.data();
}

void Shell::SetMainWindow(frmMain* window) { main_ = window; }

void Shell::TraySetup(frmMain& window) {
    main_ = &window;
    tray_.SetOn(true);
    tray_.Attach(&window, QStringLiteral("Orrinda"));
}

frmMenu& Shell::menu() {
    if (menu_ == nullptr) menu_ = new frmMenu(*this);
    return *menu_;
}

void Shell::PopupMainMenuFromButton() {
    menu().SetShowItemsVisible(false);
    menu().PopupMainMenu();
}

void Shell::PopupMainMenuFromTray() {
    menu().SetShowItemsVisible(true);
    menu().PopupMainMenu();
}

void Shell::CloseButton() {
    if (!platform::FileExists(ConfigIniPath())) {
        frmQuit dialog(DialogOwner());
        quit_ = &dialog;
        connect(&dialog, &frmQuit::HideMainWindowRequested, this, &Shell::HideMainWindow);
        connect(&dialog, &frmQuit::ExitProgramRequested, this, &Shell::ExitProgram);
        dialog.exec();
        return;
    }
    if (ReadIni("Config", "CloseType", ConfigIniPath()) == "1") {
        ExitProgram();
    } else {
        HideMainWindow();
    }
}

void Shell::OpenNotification() {
    // Once per run, even if the main window's timer were to tick again.
    if (notificationOpened_ || main_ == nullptr || exited_) return;
    notificationOpened_ = true;
    ad_ = new frmAD(main_);
    ad_->Open();
}

void Shell::Unload() {
    tray_.SetOn(false);
    if (ad_ != nullptr) ad_->close();
    // Closed by another path than ExitProgram (the system's close request, the end of the session):
    // with neither window nor tray icon left the client could not be reached again, so it ends, once
    // the close has returned.
    if (!exited_) QTimer::singleShot(0, this, &Shell::ExitProgram);
}

void Shell::ExitProgram() {
    if (exited_) return;
    exited_ = true;
    if (quit_ != nullptr) quit_->reject();
    if (about_ != nullptr) about_->reject();
    if (main_ != nullptr) main_->close();
    // Without a main window there was no unload to take the icon away.
    Unload();
    if (menu_ != nullptr) {
        menu_->close();
        // Deferred: the exit may be running inside one of the menu window's own item actions.
        menu_->deleteLater();
    }
    if (processEnd_) {
        processEnd_();
    } else {
        QCoreApplication::exit(0);
    }
}

void Shell::ShowMainWindow() {
    if (main_ != nullptr) main_->ShowFromTray();
}

void Shell::HideMainWindow() {
    if (main_ != nullptr) main_->HideToTray();
}

void Shell::OpenOutside(const QString& address) {
    if (main_ != nullptr) main_->web().OpenOutside(address);
}

void Shell::ShowAbout() {
    frmAbout about([this](const QString& address) { OpenOutside(address); }, DialogOwner());
    about_ = &about;
    about.exec();
}

// The quit dialog and the About window are modal without an owner among the client's windows; a
// hidden window stands in as their owner so that they get no taskbar button of their own.
QWidget* Shell::DialogOwner() {
    if (dialogOwner_ == nullptr) {
        dialogOwner_ = new QWidget(nullptr, Qt::Tool);
        dialogOwner_->setObjectName(QStringLiteral("dialogOwner"));
        dialogOwner_->setAttribute(Qt::WA_QuitOnClose, false);
        dialogOwner_->winId();
    }
    return dialogOwner_;
}

frmMain* Shell::mainWindow() const { return main_; }

frmMenu* Shell::loadedMenu() const { return menu_; }

frmAD* Shell::notification() const { return ad_; }

frmQuit* Shell::quitDialog() const { return quit_; }

void Shell::SetProcessEndForTesting(std::function<void()> end) { processEnd_ = std::move(end); }

}  // namespace velquist
