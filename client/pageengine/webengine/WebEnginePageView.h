#pragma once
#include <QPointer>

#include "PageEngine.h"

class QMenu;

class QWebEngineProfile;
class QWebEngineView;

namespace velquist {

class PagePrinter;
class PageCover;
class PageLifecycle;
class PageRecovery;
class PortalPage;
enum class PageMenuEntry;

// The page area of every shipped build: a QWebEngineView on the shared profile, whose page keeps portal
// pages on the portal's origins and from reaching the system by themselves (PortalPage), and shows the
// client's own page when the portal's cannot be shown (PageRecovery). It tells the page when the member
// clicks or types on it (what lets a download start). Its context menu is the client's own
// (PageContextMenu), in the program's language; it prints through PagePrinter.
class WebEnginePageView : public PageView {
    Q_OBJECT
public:
    WebEnginePageView(QWebEngineProfile* profile, QWidget* parent);

    void load(const QUrl& address) override;
    void reload() override;
    void setShowsOwnPage(bool shows) override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;
    void findText(const QString& text, bool backward) override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void print() override;
    void setHiddenFromMember(bool hidden) override;

    // The engine's own view (what the engine's tests look into).
    QWebEngineView* webView() const;
    // What stands in for pages that cannot be shown.
    PageRecovery* recovery() const;
    // The context menu shown now (null when none is open).
    QMenu* contextMenu() const;
    PagePrinter* printer() const;
    // Lets the page go while its window is hidden.
    PageLifecycle* lifecycle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchForInput(QObject* object);
    void showContextMenu(const QPoint& position);
    void runMenuEntry(PageMenuEntry entry, const QUrl& linkUrl);

    QWebEngineView* view_ = nullptr;
    PortalPage* page_ = nullptr;
    PageRecovery* recovery_ = nullptr;
    // Counts the searches, so that only the latest one's answer is reported.
    quint64 findRequest_ = 0;
    PagePrinter* printer_ = nullptr;
    QPointer<QMenu> contextMenu_;
    PageLifecycle* lifecycle_ = nullptr;
    PageCover* cover_ = nullptr;
};

}  // namespace velquist
