#include "WebEnginePageView.h"

#include <QChildEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "LogCategories.h"
#include "PageCover.h"
#include "PageLifecycle.h"
#include "PageRecovery.h"
#include "PortalOrigins.h"
#include "PortalPage.h"

namespace velquist {

WebEnginePageView::WebEnginePageView(QWebEngineProfile* profile, QWidget* parent)
    : PageView(parent), view_(new QWebEngineView(this)) {
    view_->setObjectName(QStringLiteral("view"));
    page_ = new PortalPage(profile, view_);
    connect(page_, &PortalPage::outsideRequested, this, &PageView::outsideRequested);
    view_->setPage(page_);
    recovery_ = new PageRecovery(page_, this);
    lifecycle_ = new PageLifecycle(page_);
    cover_ = new PageCover(view_, page_, this);
    connect(lifecycle_, &PageLifecycle::restoring, cover_, &PageCover::coverUntilLoaded);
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

void WebEnginePageView::setHiddenFromMember(bool hidden) {
    if (hidden && !lifecycle_->hiddenFromMember()) cover_->rememberPicture();
    lifecycle_->setHiddenFromMember(hidden);
}

QWebEngineView* WebEnginePageView::webView() const { return view_; }

PageRecovery* WebEnginePageView::recovery() const { return recovery_; }

PageLifecycle* WebEnginePageView::lifecycle() const { return lifecycle_; }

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
