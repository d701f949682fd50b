#include "WebBrowser.h"

#include <QDesktopServices>
#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "BrowserKeys.h"
#include "FindBar.h"
#include "LogCategories.h"
#include "PageEngine.h"
#include "StoredZoom.h"
#include "Twips.h"

namespace velquist {

namespace {

std::function<void(const QString&)>& OpenOutsideHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

bool g_engineEnabled = true;

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &WebBrowser::reload);
    addBrowserKeys(*this);
    auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    print->setContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QShortcut::activated, this, &WebBrowser::print);
}

PageView* WebBrowser::ensureView() {
    if (view_ != nullptr) return view_;
    view_ = PageEngine::createView(this);
    if (view_ == nullptr) return nullptr;
    view_->setObjectName(QStringLiteral("page"));
    view_->setShowsOwnPage(showsOwnPage_);
    view_->setZoomFactor(zoom_);
    if (hiddenFromMember_) view_->setHiddenFromMember(true);
    connect(view_, &PageView::outsideRequested, this,
            [this](const QUrl& address) { openOutside(address.toString()); });
    connect(view_, &PageView::titleChanged, this, &WebBrowser::titleChanged);
    connect(view_, &PageView::dialogOpenedWhileHidden, this, &WebBrowser::pageDialogWhileHidden);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, view_, 1);
    watchForWheel(view_);
    return view_;
}

void WebBrowser::navigate(const QString& address) {
    closeFindBar();
    requested_ = address;
    if (!g_engineEnabled) return;
    if (PageView* view = ensureView()) view->load(QUrl(address));
}

void WebBrowser::setShowsOwnPage(bool shows) {
    showsOwnPage_ = shows;
    if (view_ != nullptr) view_->setShowsOwnPage(shows);
}

void WebBrowser::setHiddenFromMember(bool hidden) {
    hiddenFromMember_ = hidden;
    if (view_ != nullptr) view_->setHiddenFromMember(hidden);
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

PageView* WebBrowser::view() const { return view_; }

void WebBrowser::addBelowPage(QWidget* widget) { layout()->addWidget(widget); }

void WebBrowser::reload() {
    if (view_ != nullptr) view_->reload();
}

void WebBrowser::print() {
    if (view_ != nullptr) view_->print();
}

void WebBrowser::zoomBy(double factor) { setZoomFactor(zoom_ * factor); }

double WebBrowser::zoomFactor() const { return zoom_; }

void WebBrowser::setZoomFactor(double factor) {
    // Whole percent: steps up and down meet again, and the stored zoom is the zoom shown.
    zoom_ = std::clamp(std::round(factor * 100) / 100, 0.25, 5.0);
    if (view_ != nullptr) view_->setZoomFactor(zoom_);
    if (storedZoom_ != nullptr) storedZoom_->store(zoom_);
}

void WebBrowser::setKeepsZoom(bool keeps) {
    if (keeps == (storedZoom_ != nullptr)) return;
    if (!keeps) {
        delete storedZoom_;
        storedZoom_ = nullptr;
        return;
    }
    storedZoom_ = new StoredZoom(this);
    zoom_ = StoredZoom::read();
    if (view_ != nullptr) view_->setZoomFactor(zoom_);
}

void WebBrowser::goBack() {
    if (view_ != nullptr) view_->goBack();
}

void WebBrowser::goForward() {
    if (view_ != nullptr) view_->goForward();
}

void WebBrowser::openFindBar() {
    if (view_ == nullptr) return;
    if (findBar_ == nullptr) {
        findBar_ = new FindBar(this);
        layout()->addWidget(findBar_);
        connect(findBar_, &FindBar::findRequested, view_, &PageView::findText);
        connect(view_, &PageView::textFound, findBar_, &FindBar::showResult);
        connect(findBar_, &FindBar::dismissed, view_, [this] { view_->setFocus(Qt::OtherFocusReason); });
    }
    findBar_->open();
}

void WebBrowser::closeFindBar() {
    if (findBar_ != nullptr) findBar_->dismiss();
}

FindBar* WebBrowser::findBar() const { return findBar_; }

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
            if (steps != 0) zoomBy(steps > 0 ? kZoomStep : 1 / kZoomStep);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velquist
