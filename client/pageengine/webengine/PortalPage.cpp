#include "PortalPage.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include "DownloadRules.h"
#include "FrameRequestGuard.h"
#include "LogCategories.h"
#include "NotificationPermission.h"
#include "PageDialogs.h"
#include "PortalOrigins.h"
#include "SignInPrompt.h"

namespace velquist {

namespace {

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool IsMail(const QUrl& url) {
    return url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}

}  // namespace

PageRequestVerdict judgeNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    if (IsMail(url)) {
        return (isMainFrame && type == QWebEnginePage::NavigationTypeLinkClicked)
                   ? PageRequestVerdict::openOutside
                   : PageRequestVerdict::Refuse;
    }
    if (IsWeb(url)) {
        if (PortalOrigins::contains(url)) return PageRequestVerdict::Load;
        // The member's click on a link elsewhere is meant for a browser; nothing else may take the frame.
        return type == QWebEnginePage::NavigationTypeLinkClicked ? PageRequestVerdict::openOutside
                                                                 : PageRequestVerdict::Refuse;
    }
    const QString scheme = url.scheme().toLower();
    const bool inline_ = scheme == QLatin1String("about") || scheme == QLatin1String("data");
    // Frames inside a page may hold the engine's own inline documents.
    if (!isMainFrame && (inline_ || scheme == QLatin1String("blob"))) return PageRequestVerdict::Load;
    // The program's own requests (navigate, a page set from text) may also show a blank or inline page.
    if (isMainFrame && inline_ && type == QWebEnginePage::NavigationTypeTyped)
        return PageRequestVerdict::Load;
    return PageRequestVerdict::Refuse;
}

PageRequestVerdict judgeNewWindow(const QUrl& url, bool userInitiated) {
    if (userInitiated && (IsWeb(url) || IsMail(url))) return PageRequestVerdict::openOutside;
    return PageRequestVerdict::Refuse;
}

PortalPage::PortalPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // Schemes the engine does not handle itself (mailto, custom handlers) reach acceptNavigationRequest
    // only from a user's click, and are never handed to the desktop by the engine: that decides here.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    setUrlRequestInterceptor(new FrameRequestGuard(this));
    connect(this, &QWebEnginePage::newWindowRequested, this, &PortalPage::onNewWindowRequested);
    refuseEveryPermission();
    new SignInPrompt(this);
}

void PortalPage::noteMemberInput() { lastInput_.start(); }

qint64 PortalPage::msSinceMemberInput() const { return lastInput_.isValid() ? lastInput_.elapsed() : -1; }

// A request left unanswered stays pending in the page for good: each is answered here, at once (the
// portal's notifications once the member has answered).
void PortalPage::refuseEveryPermission() {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                if (feature == QWebEnginePage::Notifications) {
                    askForNotifications(origin);
                    return;
                }
                qCInfo(lcBrowser) << "refused permission" << feature << "to" << origin.toDisplayString();
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) {
        qCInfo(lcBrowser) << "refused storage quota to" << request.origin().toDisplayString();
        request.reject();
    });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) {
                qCInfo(lcBrowser) << "refused a protocol handler for" << request.scheme();
                request.reject();
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) {
                qCInfo(lcBrowser) << "refused file system access to" << request.origin().toDisplayString();
                request.reject();
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) {
        if (request.toggleOn())
            request.reject();
        else
            request.accept();
    });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // Never "continue anyway": the page fails, and the client's own page says why.
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        qCInfo(lcBrowser) << "certificate error for" << error.url().toDisplayString() << error.description();
        QWebEngineCertificateError copy = error;
        copy.rejectCertificate();
    });
}

void PortalPage::askForNotifications(const QUrl& origin) {
    QWidget* view = QWebEngineView::forPage(this);
    NotificationPermission::request(origin, view != nullptr ? view->window() : nullptr,
                                    [page = QPointer<PortalPage>(this), origin](bool allowed) {
                                        if (page == nullptr) return;
                                        page->setFeaturePermission(
                                            origin, QWebEnginePage::Notifications,
                                            allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
                                    });
}

bool PortalPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The engine calls a script's "location.href = …" a clicked link too: without the member's own click or
    // key press just before, it is none.
    const qint64 sinceInput = msSinceMemberInput();
    if (type == NavigationTypeLinkClicked && (sinceInput < 0 || sinceInput > kDownloadAfterInputMs))
        type = NavigationTypeOther;
    switch (judgeNavigation(url, type, isMainFrame)) {
        case PageRequestVerdict::Load:
            return true;
        case PageRequestVerdict::openOutside:
            emit outsideRequested(url);
            return false;
        case PageRequestVerdict::Refuse:
            break;
    }
    qCInfo(lcBrowser) << "refused a navigation to" << url.toDisplayString() << "of type" << type;
    return false;
}

void PortalPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // Not opened in the page: declining leaves the page where it was.
    const QUrl url = request.requestedUrl();
    if (judgeNewWindow(url, request.isUserInitiated()) == PageRequestVerdict::openOutside) {
        emit outsideRequested(url);
        return;
    }
    qCInfo(lcBrowser) << "refused a new window for" << url.toDisplayString()
                      << (request.isUserInitiated() ? "" : "(not asked for by the user)");
}

namespace {

// The page's dialog, after telling whoever listens that its window is out of sight: a dialog of a window
// hidden in the tray would otherwise keep the page waiting unseen.
PageDialogAnswer AskFor(PortalPage& page, PageDialogKind kind, const QString& text, const QString& value) {
    QWidget* owner = PageDialogs::ownerOf(page);
    if (PageDialogs::isOutOfSight(owner)) emit page.dialogOpenedWhileHidden();
    return PageDialogs::ask(kind, text, value, owner);
}

}  // namespace

void PortalPage::javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& msg) {
    AskFor(*this, PageDialogKind::Alert, msg, {});
}

bool PortalPage::javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& msg) {
    return AskFor(*this, PageDialogKind::Confirm, msg, {}).accepted;
}

bool PortalPage::javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& msg,
                                  const QString& defaultValue, QString* result) {
    const PageDialogAnswer answer = AskFor(*this, PageDialogKind::Prompt, msg, defaultValue);
    if (answer.accepted && result != nullptr) *result = answer.value;
    return answer.accepted;
}

}  // namespace velquist
