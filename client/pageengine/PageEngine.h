#pragma once
#include <QUrl>
#include <QWidget>

#include <memory>

namespace velquist {

// The engine that draws the portal's pages inside the browser control, chosen when the build is
// configured (VELQUIST_PAGE_ENGINE): Qt WebEngine in every build that is shipped, or a stand-in for the
// mingw-w64 build that runs under Wine, where no web engine exists. The windows see only this interface.

// One page area: shows one page at a time.
class PageView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts loading address and returns at once; an address outside the portal's origins is refused.
    virtual void load(const QUrl& address) = 0;
    // Loads the page shown again (the failed address while the client's own page stands in for it).
    virtual void reload() = 0;
    // On (the default): a page that cannot be shown is replaced by the client's own page with "重试"; off
    // (the pop-up): by nothing.
    virtual void setShowsOwnPage(bool shows) = 0;
    // The page's zoom, 1.0 for 100 %.
    virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    // Highlights every match of text in the page and moves to the next one (the previous one when
    // backward); textFound answers. An empty text clears the highlights.
    virtual void findText(const QString& text, bool backward) = 0;
    // One page back or forward in the page's history; nothing when there is none.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Opens the system's print dialog for the page as it stands (Ctrl+P); a print that fails says so.
    virtual void print() = 0;
    // The window showing the page was hidden from the member (in the tray, minimized) or shown again: a
    // hidden page is let go as far as it safely can be, and is back, active, before the window is drawn.
    virtual void setHiddenFromMember(bool hidden) = 0;

signals:
    // The user asked for address outside the client (the system's browser or mail program).
    void outsideRequested(const QUrl& address);
    // The page's title changed (what the tray's unread count is read from).
    void titleChanged(const QString& title);
    // The answer to the latest findText: how many matches, and which of them (from 1) is the active one.
    void textFound(int matches, int active);
    // The page opened a dialog while its window is out of sight (hidden in the tray): the member must be
    // told, or the page waits unseen.
    void dialogOpenedWhileHidden();
};

// Held by whoever shows pages for as long as pages may exist (the engine's profile lives with it): the
// client's start-up declares one after the application and before the windows.
class PageEngine {
public:
    PageEngine();
    ~PageEngine();
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    // A new page area for parent; null while no PageEngine is held.
    static PageView* createView(QWidget* parent);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Called by main() before the QApplication exists: the engine's process-wide settings.
void preparePageEngine();

}  // namespace velquist
