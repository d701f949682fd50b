#pragma once
#include <QWebEngineUrlRequestInterceptor>

namespace velquist {

// The second line behind PortalPage::acceptNavigationRequest: a request for a page or a frame on an http
// or https origin that is not the portal's is blocked, whatever started it (frames the engine loads
// without asking the page, for one).
class FrameRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace velquist
