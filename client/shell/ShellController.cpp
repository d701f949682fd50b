#include "ShellController.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include "AboutDialog.h"
#include "ClientSettings.h"
#include "DownloadTrayNotices.h"
#include "HiddenPagePolicy.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "NotificationPopup.h"
#include "PortalNotices.h"
#include "QuitDialog.h"
#include "ScheduledUpdateCheck.h"
#include "TerminationWatcher.h"
#include "TrayMenu.h"
#include "UpdateNotice.h"
#include "WebBrowser.h"

namespace velquist {

ShellController::ShellController(QObject* parent) : QObject(parent) {
    connect(&tray_, &TrayIcon::showRequested, this, &ShellController::showMainWindow);
    connect(&tray_, &TrayIcon::menuRequested, this, &ShellController::popupMainMenuFromTray);
    // The update's notification; the portal's, the downloads' and a waiting page dialog's run their own
    // click (PortalNotices, DownloadTrayNotices, announcePageDialog). Downloads are told at the tray while
    // the window is hidden there (without a tray it is minimized, and its bar shows them once it is back); a
    // click on such a notice shows the window with its download bar.
    connect(&tray_, &TrayIcon::messageClicked, this, [] { startUpdater(); });
    portalNotices_ = new PortalNotices(
        tray_, [this] { showMainWindow(); }, this);
    downloadNotices_ = new DownloadTrayNotices(
        tray_, [this] { return tray_.isOn() && main_ != nullptr && !main_->isVisible(); },
        [this] { showMainWindow(); }, this);
    updateChecks_ = new ScheduledUpdateCheck(this);
    connect(updateChecks_, &ScheduledUpdateCheck::updateFound, this, &ShellController::announceUpdate);
    termination_ = new TerminationWatcher(this);
    connect(termination_, &TerminationWatcher::terminationRequested, this, &ShellController::exitProgram);
    // The end of the session (or any other quit of the event loop) leaves no tray icon behind either.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &ShellController::exitProgram);
    }
}

ShellController::~ShellController() = default;

void ShellController::setMainWindow(MainWindow* window) { main_ = window; }

void ShellController::setUpTray(MainWindow& window) {
    main_ = &window;
    tray_.setOn(true);
    tray_.attach(&window, QStringLiteral("Orrinda"));
    connect(&window.web(), &WebBrowser::titleChanged, portalNotices_, &PortalNotices::showTitle);
    connect(&window.web(), &WebBrowser::pageDialogWhileHidden, this, &ShellController::announcePageDialog);
}

TrayMenu& ShellController::menu() {
    if (menu_ == nullptr) menu_ = std::make_unique<TrayMenu>(*this);
    return *menu_;
}

void ShellController::popupMainMenuFromButton() {
    menu().setShowItemsVisible(false);
    menu().popupMainMenu();
}

void ShellController::popupMainMenuAt(QPoint globalPosition) {
    menu().setShowItemsVisible(false);
    menu().popupMainMenu(globalPosition);
}

void ShellController::popupMainMenuFromTray() {
    menu().setShowItemsVisible(true);
    menu().popupMainMenu();
}

void ShellController::closeButtonClicked() {
    if (!ClientSettings::exist()) {
        QuitDialog dialog(dialogOwner());
        quit_ = &dialog;
        connect(&dialog, &QuitDialog::hideMainWindowRequested, this, &ShellController::hideMainWindow);
        connect(&dialog, &QuitDialog::exitProgramRequested, this, &ShellController::exitProgram);
        dialog.exec();
        return;
    }
    if (ClientSettings::closeChoice() == ClientSettings::CloseChoice::Exit) {
        exitProgram();
    } else {
        hideMainWindow();
    }
}

void ShellController::openNotification() {
    // Once per run, even if the main window's timer were to tick again.
    if (notificationOpened_ || main_ == nullptr || exited_) return;
    notificationOpened_ = true;
    popup_ = new NotificationPopup(main_);
    // The main window's page is not discarded while the pop-up shows.
    HiddenPagePolicy::setPopupShown(true);
    connect(popup_, &QObject::destroyed, this, [] { HiddenPagePolicy::setPopupShown(false); });
    popup_->open();
}

void ShellController::unload() {
    tray_.setOn(false);
    if (popup_ != nullptr) popup_->close();
    // Closed by another path than exitProgram (the system's close request, the end of the session):
    // with neither window nor tray icon left the client could not be reached again, so it ends, once
    // the close has returned.
    if (!exited_) QTimer::singleShot(0, this, &ShellController::exitProgram);
}

void ShellController::exitProgram() {
    if (exited_) return;
    exited_ = true;
    if (quit_ != nullptr) quit_->reject();
    if (about_ != nullptr) about_->reject();
    if (main_ != nullptr) main_->close();
    // Without a main window there was no unload to take the icon away.
    unload();
    if (menu_ != nullptr) {
        menu_->close();
        // Deferred: the exit may be running inside one of the menu window's own item actions.
        menu_.release()->deleteLater();
    }
    if (processEnd_) {
        processEnd_();
    } else {
        QCoreApplication::exit(0);
    }
}

void ShellController::showMainWindow() {
    if (main_ != nullptr) main_->showFromTray();
}

void ShellController::hideMainWindow() {
    if (main_ != nullptr) main_->hideToTray();
}

void ShellController::openOutside(const QString& address) {
    if (main_ != nullptr) main_->web().openOutside(address);
}

void ShellController::showAbout() {
    AboutDialog about([this](const QString& address) { openOutside(address); }, dialogOwner());
    about_ = &about;
    about.exec();
}

void ShellController::startUpdateChecks() { updateChecks_->start(); }

void ShellController::announceUpdate(const QString& version) {
    if (exited_ || !MainWindow::trayAvailable() || !tray_.isOn()) {
        qCInfo(lcUpdate) << "version" << version << "not announced: no tray icon";
        return;
    }
    const std::string offered = version.toStdString();
    if (ClientSettings::notifiedVersion() == offered) {
        qCInfo(lcUpdate) << "version" << version << "was announced before";
        return;
    }
    // Stored first, so that a version is never announced twice; one that cannot be stored is shown all
    // the same and comes again at the next check.
    if (!ClientSettings::setNotifiedVersion(offered))
        qCInfo(lcUpdate) << "announced version" << version << "could not be stored";
    qCInfo(lcUpdate) << "announcing version" << version;
    tray_.showMessage(updateNoticeTitle(), updateNoticeText(version, updateChecks_->notesHeadline()));
}

void ShellController::announcePageDialog() {
    if (exited_ || !MainWindow::trayAvailable() || !tray_.isOn()) {
        qCInfo(lcBrowser) << "a page's dialog waits in the hidden window: no tray icon to say so";
        return;
    }
    tray_.showMessage(QStringLiteral("Orrinda"),
                      QStringLiteral("门户页面有一个对话框在等您回答，点击此处查看。"), QIcon(),
                      [this] { showMainWindow(); });
}

// The quit dialog and the About window are modal without an owner among the client's windows; a
// hidden window stands in as their owner so that they get no taskbar button of their own.
QWidget* ShellController::dialogOwner() {
    if (dialogOwner_ == nullptr) {
        dialogOwner_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
        dialogOwner_->setObjectName(QStringLiteral("dialogOwner"));
        dialogOwner_->setAttribute(Qt::WA_QuitOnClose, false);
        dialogOwner_->winId();
    }
    return dialogOwner_.get();
}

MainWindow* ShellController::mainWindow() const { return main_; }

TrayMenu* ShellController::loadedMenu() const { return menu_.get(); }

NotificationPopup* ShellController::notification() const { return popup_; }

QuitDialog* ShellController::quitDialog() const { return quit_; }

void ShellController::setProcessEndForTesting(std::function<void()> end) { processEnd_ = std::move(end); }

}  // namespace velquist
