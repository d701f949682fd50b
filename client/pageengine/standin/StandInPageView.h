#pragma once
#include <QLabel>
#include <QList>

#include "PageEngine.h"

namespace velquist {

// The page area of a test build without a web engine (the mingw-w64 build that runs under Wine). It says
// plainly that it is a test build and shows the address it was asked to load, when it is on the portal's
// origins (it refuses others as the real engine does). Each navigation is logged to
// velquist.browser and, when VELQUIST_STANDIN_NAVIGATION_LOG names a file, appended to it as one UTF-8
// line, so that tests of the whole program can see where the client went.
class StandInPageView : public PageView {
    Q_OBJECT
public:
    explicit StandInPageView(QWidget* parent);

    void load(const QUrl& address) override;
    void reload() override;
    void setShowsOwnPage(bool shows) override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;
    // It has no page text to search: it finds nothing and logs that it cannot.
    void findText(const QString& text, bool backward) override;
    // Back and forward over the addresses it was asked to load.
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    // The test build cannot print: it says so (the log, and a message box for the member who asked).
    void print() override;
    void setHiddenFromMember(bool hidden) override;

    // The address shown now.
    QUrl address() const;

signals:
    // A navigation started (load or reload).
    void loadRequested(const QUrl& address);

protected:
    // The mouse's back and forward buttons, as the engine's pages take them.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show(const QUrl& address);

    QLabel* text_ = nullptr;
    QUrl address_;
    // The addresses loaded, oldest first, and the one shown; at most kHistoryLength.
    QList<QUrl> history_;
    qsizetype shown_ = -1;
    double zoom_ = 1.0;
};

}  // namespace velquist
