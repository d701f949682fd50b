#pragma once
#include "PageEngine.h"

class QWebEngineProfile;
class QWebEngineView;

namespace velquist {

// The page area of every shipped build: a QWebEngineView on the shared profile, whose page keeps portal
// pages from reaching the system by themselves (PortalPage).
class WebEnginePageView : public PageView {
    Q_OBJECT
public:
    WebEnginePageView(QWebEngineProfile* profile, QWidget* parent);

    void load(const QUrl& address) override;
    void reload() override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;

    // The engine's own view (what the engine's tests look into).
    QWebEngineView* webView() const;

private:
    QWebEngineView* view_ = nullptr;
};

}  // namespace velquist
