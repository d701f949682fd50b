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
    connect(reload, &QShortcut::activated, this, &WebBrowser::reload);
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

QWebEngineProfile* WebBrowser::sharedProfile() {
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

QWebEngineView* WebBrowser::ensureView() {
    if (view_ != nullptr) return view_;
    QWebEngineProfile* profile = sharedProfile();
    ++g_profileUsers;
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("view"));
    auto* page = new PortalPage(profile, view_);
    connect(page, &PortalPage::outsideRequested, this,
            [this](const QUrl& address) { openOutside(address.toString()); });
    view_->setPage(page);
    layout()->addWidget(view_);
    watchForWheel(view_);
    return view_;
}

void WebBrowser::navigate(const QString& address) {
    requested_ = address;
    if (!g_engineEnabled) return;
    ensureView()->setUrl(QUrl(address));
}

void WebBrowser::openOutside(const QString& address) {
    if (OpenOutsideHandler()) {
        OpenOutsideHandler()(address);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(address)))
        qCInfo(lcBrowser) << "the system could not open" << address;
}

void WebBrowser::moveTwips(double left, double top, double width, double height) {
    setGeometry(Twips::ToPixels(left, top, width, height));
}

QString WebBrowser::requestedAddress() const { return requested_; }

QWebEngineView* WebBrowser::view() const { return view_; }

void WebBrowser::reload() {
    if (view_ != nullptr) view_->reload();
}

void WebBrowser::zoomBy(double factor) {
    if (view_ == nullptr) return;
    view_->setZoomFactor(std::clamp(view_->zoomFactor() * factor, 0.25, 5.0));
}

void WebBrowser::setOpenOutsideHandlerForTesting(std::function<void(const QString&)> handler) {
    OpenOutsideHandler() = std::move(handler);
}

void WebBrowser::setEngineEnabledForTesting(bool enabled) { g_engineEnabled = enabled; }

// The view renders into a child widget it creates later; wheel events arrive there.
void WebBrowser::watchForWheel(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) watchForWheel(child);
    }
}

bool WebBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) watchForWheel(child);
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int steps = wheel->angleDelta().y();
            if (steps != 0) zoomBy(steps > 0 ? 1.1 : 1 / 1.1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velquist
