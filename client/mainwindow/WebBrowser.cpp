#include "WebBrowser.h"

#include <QDesktopServices>
#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "LogCategories.h"
#include "PageEngine.h"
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
}

PageView* WebBrowser::ensureView() {
    if (view_ != nullptr) return view_;
    view_ = PageEngine::createView(this);
    if (view_ == nullptr) return nullptr;
    view_->setObjectName(QStringLiteral("page"));
    view_->setShowsOwnPage(showsOwnPage_);
    if (hiddenFromMember_) view_->setHiddenFromMember(true);
    connect(view_, &PageView::outsideRequested, this,
            [this](const QUrl& address) { openOutside(address.toString()); });
    layout()->addWidget(view_);
    watchForWheel(view_);
    return view_;
}

void WebBrowser::navigate(const QString& address) {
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
