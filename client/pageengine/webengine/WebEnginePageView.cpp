#include "WebEnginePageView.h"

#include <QChildEvent>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "LogCategories.h"
#include "PageContextMenu.h"
#include "PageCover.h"
#include "PageLifecycle.h"
#include "PagePrinter.h"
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
    connect(page_, &PortalPage::dialogOpenedWhileHidden, this, &PageView::dialogOpenedWhileHidden);
    view_->setPage(page_);
    recovery_ = new PageRecovery(page_, this);
    printer_ = new PagePrinter(view_, this);
    // The engine's own menu would be English and offer view source and save page: the client's instead.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, &WebEnginePageView::showContextMenu);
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

void WebEnginePageView::print() { printer_->print(); }

void WebEnginePageView::setHiddenFromMember(bool hidden) {
    if (hidden && !lifecycle_->hiddenFromMember()) cover_->rememberPicture();
    lifecycle_->setHiddenFromMember(hidden);
}

QWebEngineView* WebEnginePageView::webView() const { return view_; }

PageRecovery* WebEnginePageView::recovery() const { return recovery_; }

QMenu* WebEnginePageView::contextMenu() const { return contextMenu_; }

PagePrinter* WebEnginePageView::printer() const { return printer_; }

void WebEnginePageView::showContextMenu(const QPoint& position) {
    QWebEngineContextMenuRequest* request = view_->lastContextMenuRequest();
    if (request == nullptr) return;
    if (contextMenu_ != nullptr) contextMenu_->close();
    const QUrl linkUrl = request->linkUrl();
    contextMenu_ =
        buildPageContextMenu(clickTargetOf(*request, *page_), view_,
                             [this, linkUrl](PageMenuEntry entry) { runMenuEntry(entry, linkUrl); });
    contextMenu_->popup(view_->mapToGlobal(position));
}

void WebEnginePageView::runMenuEntry(PageMenuEntry entry, const QUrl& linkUrl) {
    switch (entry) {
        case PageMenuEntry::Back:
            page_->triggerAction(QWebEnginePage::Back);
            break;
        case PageMenuEntry::Forward:
            page_->triggerAction(QWebEnginePage::Forward);
            break;
        case PageMenuEntry::Reload:
            reload();
            break;
        case PageMenuEntry::OpenLinkOutside:
            // As a clicked link to another site goes: to the system's browser.
            emit outsideRequested(linkUrl);
            break;
        case PageMenuEntry::CopyLinkAddress:
            page_->triggerAction(QWebEnginePage::CopyLinkToClipboard);
            break;
        case PageMenuEntry::SaveImageAs:
            // The member's choice in the menu is the click a download needs; the profile's download rules
            // still decide (a portal page, a portal file) and ask where to save.
            page_->noteMemberInput();
            page_->triggerAction(QWebEnginePage::DownloadImageToDisk);
            break;
        case PageMenuEntry::CopyImage:
            page_->triggerAction(QWebEnginePage::CopyImageToClipboard);
            break;
        case PageMenuEntry::Undo:
            page_->triggerAction(QWebEnginePage::Undo);
            break;
        case PageMenuEntry::Cut:
            page_->triggerAction(QWebEnginePage::Cut);
            break;
        case PageMenuEntry::Copy:
            page_->triggerAction(QWebEnginePage::Copy);
            break;
        case PageMenuEntry::Paste:
            page_->triggerAction(QWebEnginePage::Paste);
            break;
        case PageMenuEntry::SelectAll:
            page_->triggerAction(QWebEnginePage::SelectAll);
            break;
        case PageMenuEntry::Print:
            print();
            break;
        case PageMenuEntry::Separator:
            break;
    }
}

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
