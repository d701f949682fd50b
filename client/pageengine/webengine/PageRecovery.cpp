#include "PageRecovery.h"

#include <QNetworkInformation>
#include <QWebEngineLoadingInfo>
#include <QWidget>

#include "LogCategories.h"
#include "OwnPage.h"

namespace velquist {

namespace {

constexpr int kRetryMs = 60 * 1000;
// A renderer that ends again within this long after the reload is not reloaded again.
constexpr qint64 kRendererEndWindowMs = 60 * 1000;
// The engine's net::ERR_ABORTED: a navigation the page, the program or the origin rules stopped.
constexpr int kAborted = -3;

int g_retryMs = 0;

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The network's reachability, where the system has a backend that reports it; null otherwise.
QNetworkInformation* Network() {
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded ? QNetworkInformation::instance() : nullptr;
}

}  // namespace

PageRecovery::PageRecovery(QWebEnginePage* page, QWidget* shownBy)
    : QObject(page), page_(page), shownBy_(shownBy) {
    retryTimer_.setInterval(g_retryMs > 0 ? g_retryMs : kRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &PageRecovery::onRetryTimer);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::onLoadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageRecovery::onRendererEnded);
    if (QNetworkInformation* network = Network()) {
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online) retry();
                });
    }
}

void PageRecovery::setShowsOwnPage(bool shows) { showsOwnPage_ = shows; }

QUrl PageRecovery::failedAddress() const { return failed_; }

bool PageRecovery::retry() {
    if (failed_.isEmpty()) return false;
    qCInfo(lcBrowser) << "trying" << failed_.toDisplayString() << "again";
    page_->load(failed_);
    return true;
}

void PageRecovery::setRetryIntervalForTesting(int ms) { g_retryMs = ms; }

void PageRecovery::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (!IsWeb(info.url())) return;  // the client's own page, or an inline one
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            current_ = info.url();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            if (!info.isErrorPage()) {
                failed_.clear();
                retryTimer_.stop();
                return;
            }
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
    }
    if (info.errorCode() == kAborted) return;
    qCInfo(lcBrowser) << "could not show" << info.url().toDisplayString() << info.errorDomain()
                      << info.errorCode() << info.errorString() << (info.isErrorPage() ? "(error page)" : "");
    switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::HttpStatusCodeDomain:
            // A server's own error page is shown as it is; only the engine's stand-in for none is not.
            if (!info.isErrorPage()) return;
            showTrouble(PageTrouble::ServerError, info.url(), info.errorCode());
            return;
        case QWebEngineLoadingInfo::CertificateErrorDomain:
            showTrouble(PageTrouble::Insecure, info.url(), 0);
            return;
        default:
            showTrouble(PageTrouble::Unreachable, info.url(), 0);
            return;
    }
}

void PageRecovery::onRendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    qCInfo(lcBrowser) << "the page's renderer ended:" << status << exitCode;
    const QUrl address = !failed_.isEmpty() ? failed_ : current_;
    if (lastRendererEnd_.isValid() && lastRendererEnd_.elapsed() < kRendererEndWindowMs) {
        lastRendererEnd_.invalidate();
        showTrouble(PageTrouble::Crashed, address, 0);
        return;
    }
    lastRendererEnd_.start();
    // Not from within the engine's own notification.
    QTimer::singleShot(0, page_, [this, address] {
        if (address.isEmpty())
            page_->triggerAction(QWebEnginePage::Reload);
        else
            page_->load(address);
    });
}

void PageRecovery::onRetryTimer() {
    if (shownBy_->isVisible()) retry();
}

void PageRecovery::showTrouble(PageTrouble trouble, const QUrl& address, int status) {
    failed_ = address;
    if (!retryTimer_.isActive()) retryTimer_.start();
    // No base address: the page has no rights of the portal's origin. Not from within the engine's own
    // notification of the failure, which would still put its error page in place.
    const QString html = showsOwnPage_ ? ownPageHtml(trouble, address, status) : QString();
    QTimer::singleShot(0, page_, [this, html] { page_->setHtml(html); });
}

}  // namespace velquist
