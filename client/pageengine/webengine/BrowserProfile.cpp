#include "BrowserProfile.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "DownloadList.h"
#include "DownloadRules.h"
#include "DownloadTracker.h"
#include "EngineLanguage.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "PortalOrigins.h"
#include "PortalPage.h"
#include "WebEngineNotification.h"

namespace velquist {

namespace {

BrowserProfile* g_held = nullptr;

std::function<QString(const QString&)>& SaveDialogForTesting() {
    static std::function<QString(const QString&)> dialog;
    return dialog;
}

const QString kRunnableQuestion = QStringLiteral(
    "“%1”是%2文件，打开它会在您的电脑上运行其中的程序。\n"
    "请只保存您确信来自门户、并且需要运行的文件。仍要保存吗？");
const QString kDownloadTitle = QStringLiteral("保存文件");

// The member's answer to whether a file that runs code is saved at all.
bool AcceptsRunnable(const QString& fileName, const QString& type) {
    const auto answer =
        MessageBox::Show(QApplication::activeWindow(), kRunnableQuestion.arg(fileName, type), kDownloadTitle,
                         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

QString AskWhereToSave(const QString& suggested) {
    if (SaveDialogForTesting()) return SaveDialogForTesting()(suggested);
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), kDownloadTitle, suggested);
}

void offerDownload(DownloadTracker& tracker, QWebEngineDownloadRequest* download) {
    if (tracker.refuseResumption(download)) return;
    auto* page = qobject_cast<PortalPage*>(download->page());
    const QUrl pageUrl = page != nullptr ? page->url() : QUrl();
    const qint64 sinceInput = page != nullptr ? page->msSinceMemberInput() : -1;
    if (download->isSavePageDownload() || !downloadAllowed(pageUrl, download->url(), sinceInput)) {
        qCInfo(lcBrowser) << "refused a download of" << download->url().toDisplayString() << "on"
                          << pageUrl.toDisplayString() << "ms since input:" << sinceInput;
        download->cancel();
        return;
    }
    const QString name = download->suggestedFileName();
    const QString type = runnableFileType(name);
    if (!type.isEmpty() && !AcceptsRunnable(name, type)) {
        download->cancel();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString target = AskWhereToSave(QDir(folder).filePath(name));
    if (target.isEmpty()) {
        download->cancel();
        return;
    }
    // The save dialog asked before choosing a file that exists: that is the member's word to replace it.
    tracker.follow(download, target, QFileInfo::exists(target));
}

// A cookie's own address, for judging its origin by host.
bool IsPortalCookie(const QNetworkCookie& cookie) {
    return PortalOrigins::isPortalCookieDomain(cookie.domain());
}

}  // namespace

BrowserProfile::BrowserProfile()
    : downloads_(std::make_unique<DownloadList>()), tracker_(std::make_unique<DownloadTracker>(*downloads_)) {
    Q_ASSERT_X(g_held == nullptr, "BrowserProfile", "one profile at a time");
    g_held = this;
}

BrowserProfile::~BrowserProfile() {
    // Downloads still running stop with the profile; their data goes first.
    tracker_.reset();
    if (profile_ != nullptr) {
        // Written out with the profile below: the next start finds only the portal's cookies.
        for (const QNetworkCookie& cookie : std::as_const(foreignCookies_))
            profile_->cookieStore()->deleteCookie(cookie);
    }
    if (g_held == this) g_held = nullptr;
}

QWebEngineProfile* BrowserProfile::shared() {
    if (g_held == nullptr) return nullptr;
    if (g_held->profile_ != nullptr) return g_held->profile_.get();
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("Velquist"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    profile->setPersistentStoragePath(QDir(data).filePath(QStringLiteral("WebEngine")));
    profile->setCachePath(QDir(cache).filePath(QStringLiteral("WebEngine")));
    // Session cookies too: the portal's login is a session cookie and should survive a restart.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    applyEngineLanguage(*profile);
    DownloadTracker* tracker = g_held->tracker_.get();
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, tracker,
                     [tracker](QWebEngineDownloadRequest* download) { offerDownload(*tracker, download); });
    // The portal's notifications, once allowed, go to whoever shows them (the tray).
    profile->setNotificationPresenter(&WebEngineNotification::present);

    // Only cookies of the frame's own origins, never those of a third party (called on the engine's thread;
    // PortalOrigins is only read there).
    QWebEngineCookieStore* cookies = profile->cookieStore();
    cookies->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) {
        // (A cookie the program sets itself has no first party.)
        if (request.thirdParty && !request.firstPartyUrl.isEmpty()) return false;
        QUrl origin = request.origin;
        if (origin.scheme() == QLatin1String("ws")) origin.setScheme(QStringLiteral("http"));
        if (origin.scheme() == QLatin1String("wss")) origin.setScheme(QStringLiteral("https"));
        return PortalOrigins::contains(origin);
    });
    // Those left from an earlier run, and every one of other hosts this run, are forgotten.
    BrowserProfile* holder = g_held;
    QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, profile.get(),
                     [holder](const QNetworkCookie& cookie) {
                         if (IsPortalCookie(cookie)) return;
                         holder->foreignCookies_ << cookie;
                     });
    cookies->loadAllCookies();
    g_held->profile_ = std::move(profile);
    return g_held->profile_.get();
}

void BrowserProfile::setSaveDialogForTesting(std::function<QString(const QString&)> dialog) {
    SaveDialogForTesting() = std::move(dialog);
}

}  // namespace velquist
