#include "WebEnginePageView.h"

#include <QChildEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "LogCategories.h"
#include "PageRecovery.h"
#include "PortalOrigins.h"
#include "PortalPage.h"

namespace velquist {

WebEnginePageView::WebEnginePageView(QWebEngineProfile* profile, QWidget* parent)
    : PageView(parent), view_(new QWebEngineView(this)) {
    view_->setObjectName(QStringLiteral("view"));
    page_ = new PortalPage(profile, view_);
    connect(page_, &PortalPage::outsideRequested, this, &PageView::outsideRequested);
    connect(page_, &QWebEnginePage::titleChanged, this, &PageView::titleChanged);
    view_->setPage(page_);
    recovery_ = new PageRecovery(page_, this);
    setFocusProxy(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    watchForInput(view_);
}

void WebEnginePageView::load(const QUrl& address) {
    // The program's own addresses are the portal's; anything else would show under its title.
    const QString scheme = address.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !PortalOrigins::contains(address)) {
        qCInfo(lcBrowser) << "refused to load" << address.toDisplayString() << "outside the portal";
        return;
    }
    view_->setUrl(address);
}

void WebEnginePageView::reload() {
    if (!recovery_->retry()) view_->reload();
}

void WebEnginePageView::setShowsOwnPage(bool shows) { recovery_->setShowsOwnPage(shows); }

double WebEnginePageView::zoomFactor() const { return view_->zoomFactor(); }

void WebEnginePageView::setZoomFactor(double factor) { view_->setZoomFactor(factor); }

void WebEnginePageView::findText(const QString& text, bool backward) {
    // The engine answers a search it drops for a newer one with no matches: only the latest counts.
    const quint64 request = ++findRequest_;
    QPointer<WebEnginePageView> self(this);
    page_->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                    [self, request](const QWebEngineFindTextResult& result) {
                        if (self == nullptr || request != self->findRequest_) return;
                        emit self->textFound(result.numberOfMatches(), result.activeMatch());
                    });
}

void WebEnginePageView::goBack() { view_->history()->back(); }

void WebEnginePageView::goForward() { view_->history()->forward(); }

bool WebEnginePageView::canGoBack() const { return view_->history()->canGoBack(); }

bool WebEnginePageView::canGoForward() const { return view_->history()->canGoForward(); }

QWebEngineView* WebEnginePageView::webView() const { return view_; }

PageRecovery* WebEnginePageView::recovery() const { return recovery_; }

// The view draws into a child widget it makes later; the member's input arrives there.
void WebEnginePageView::watchForInput(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) watchForInput(child);
    }
}

bool WebEnginePageView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) watchForInput(child);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            page_->noteMemberInput();
            break;
        default:
            break;
    }
    return PageView::eventFilter(watched, event);
}

}  // namespace velquist
