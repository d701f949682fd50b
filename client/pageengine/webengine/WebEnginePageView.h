#pragma once
#include "PageEngine.h"

class QWebEngineProfile;
class QWebEngineView;

namespace velquist {

class PageCover;
class PageLifecycle;
class PageRecovery;
class PortalPage;

// The page area of every shipped build: a QWebEngineView on the shared profile, whose page keeps portal
// pages on the portal's origins and from reaching the system by themselves (PortalPage), and shows the
// client's own page when the portal's cannot be shown (PageRecovery). It tells the page when the member
// clicks or types on it (what lets a download start).
class WebEnginePageView : public PageView {
    Q_OBJECT
public:
    WebEnginePageView(QWebEngineProfile* profile, QWidget* parent);

    void load(const QUrl& address) override;
    void reload() override;
    void setShowsOwnPage(bool shows) override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;
    void setHiddenFromMember(bool hidden) override;

    // The engine's own view (what the engine's tests look into).
    QWebEngineView* webView() const;
    // What stands in for pages that cannot be shown.
    PageRecovery* recovery() const;
    // Lets the page go while its window is hidden.
    PageLifecycle* lifecycle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchForInput(QObject* object);

    QWebEngineView* view_ = nullptr;
    PortalPage* page_ = nullptr;
    PageRecovery* recovery_ = nullptr;
    PageLifecycle* lifecycle_ = nullptr;
    PageCover* cover_ = nullptr;
};

}  // namespace velquist
