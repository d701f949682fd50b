#include "WebEnginePageView.h"

#include <QVBoxLayout>
#include <QWebEngineView>

#include "PortalPage.h"

namespace velquist {

WebEnginePageView::WebEnginePageView(QWebEngineProfile* profile, QWidget* parent)
    : PageView(parent), view_(new QWebEngineView(this)) {
    view_->setObjectName(QStringLiteral("view"));
    auto* page = new PortalPage(profile, view_);
    connect(page, &PortalPage::outsideRequested, this, &PageView::outsideRequested);
    view_->setPage(page);
    setFocusProxy(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void WebEnginePageView::load(const QUrl& address) { view_->setUrl(address); }

void WebEnginePageView::reload() { view_->reload(); }

double WebEnginePageView::zoomFactor() const { return view_->zoomFactor(); }

void WebEnginePageView::setZoomFactor(double factor) { view_->setZoomFactor(factor); }

QWebEngineView* WebEnginePageView::webView() const { return view_; }

}  // namespace velquist
