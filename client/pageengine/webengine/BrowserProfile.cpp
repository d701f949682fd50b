#include "BrowserProfile.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace velquist {

namespace {

BrowserProfile* g_held = nullptr;

void offerDownload(QWebEngineDownloadRequest* download) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString suggested = QDir(folder).filePath(download->suggestedFileName());
    const QString target = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), suggested);
    if (target.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo info(target);
    download->setDownloadDirectory(info.absolutePath());
    download->setDownloadFileName(info.fileName());
    download->accept();
}

}  // namespace

BrowserProfile::BrowserProfile() {
    Q_ASSERT_X(g_held == nullptr, "BrowserProfile", "one profile at a time");
    g_held = this;
}

BrowserProfile::~BrowserProfile() {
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
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, profile.get(), &offerDownload);
    g_held->profile_ = std::move(profile);
    return g_held->profile_.get();
}

}  // namespace velquist
