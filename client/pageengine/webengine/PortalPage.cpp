#include "PortalPage.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "LogCategories.h"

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
    if (IsWeb(url)) return PageRequestVerdict::Load;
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
    connect(this, &QWebEnginePage::newWindowRequested, this, &PortalPage::onNewWindowRequested);
}

bool PortalPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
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

}  // namespace velquist
