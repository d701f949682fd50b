#include "WebBrowser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>

#include "LogCategories.h"
#include "PortalPage.h"
#include "Twips.h"

namespace velquist {

namespace {

std::function<void(const QString&)>& OpenOutsideHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

bool g_engineEnabled = true;

// The profile lives while any view uses it and is deleted after the last one, so its cookies and
// storage are written out before the process ends.
QWebEngineProfile* g_profile = nullptr;
int g_profileUsers = 0;

void OfferDownload(QWebEngineDownloadRequest* download) {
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

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &WebBrowser::Reload);
}

WebBrowser::~WebBrowser() {
    if (view_ == nullptr) return;
    delete view_;  // takes its page with it, before the profile
    view_ = nullptr;
    if (--g_profileUsers == 0) {
        delete g_profile;
        g_profile = nullptr;
    }
}

QWebEngineProfile* WebBrowser::SharedProfile() {
    if (g_profile != nullptr) return g_profile;
    g_profile = new QWebEngineProfile(QStringLiteral("Velquist"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    g_profile->setPersistentStoragePath(QDir(data).filePath(QStringLiteral("WebEngine")));
    g_profile->setCachePath(QDir(cache).filePath(QStringLiteral("WebEngine")));
    // Session cookies too: the portal's login is a session cookie and should survive a restart.
    g_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QObject::connect(g_profile, &QWebEngineProfile::downloadRequested, g_profile, &OfferDownload);
    return g_profile;
}

QWebEngineView* WebBrowser::EnsureView() {
    if (view_ != nullptr) return view_;
    QWebEngineProfile* profile = SharedProfile();
    ++g_profileUsers;
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("view"));
    auto* page = new PortalPage(profile, view_);
    connect(page, &PortalPage::OutsideRequested, this,
            [this](const QUrl& address) { OpenOutside(address.toString()); });
    view_->setPage(page);
    layout()->addWidget(view_);
    WatchForWheel(view_);
    return view_;
}

void WebBrowser::Navigate2(const QString& address) {
    requested_ = address;
    if (!g_engineEnabled) return;
    EnsureView()->setUrl(QUrl(address));
}

void WebBrowser::OpenOutside(const QString& address) {
    if (OpenOutsideHandler()) {
        OpenOutsideHandler()(address);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(address)))
        qCInfo(lcBrowser) << "the system could not open" << address;
}

void WebBrowser::Move(double left, double top, double width, double height) {
    setGeometry(Twips::ToPixels(left, top, width, height));
}

QString WebBrowser::RequestedAddress() const { return requested_; }

QWebEngineView* WebBrowser::view() const { return view_; }

void WebBrowser::Reload() {
    if (view_ != nullptr) view_->reload();
}

void WebBrowser::ZoomBy(double factor) {
    if (view_ == nullptr) return;
    view_->setZoomFactor(std::clamp(view_->zoomFactor() * factor, 0.25, 5.0));
}

void WebBrowser::SetOpenOutsideHandlerForTesting(std::function<void(const QString&)> handler) {
    OpenOutsideHandler() = std::move(handler);
}

void WebBrowser::SetEngineEnabledForTesting(bool enabled) { g_engineEnabled = enabled; }

// The view renders into a child widget it creates later; wheel events arrive there.
void WebBrowser::WatchForWheel(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) WatchForWheel(child);
    }
}

bool WebBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) WatchForWheel(child);
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int steps = wheel->angleDelta().y();
            if (steps != 0) ZoomBy(steps > 0 ? 1.1 : 1 / 1.1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velquist
