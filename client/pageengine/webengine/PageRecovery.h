#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineLoadingInfo;
class QWidget;

namespace velquist {

enum class PageTrouble;

// Stands in for the engine's own error pages: when the portal's page cannot be loaded, or answers an error
// status without a page of its own, the page shows the client's own page (OwnPage.h) and the address is
// tried again every minute while the view is shown and when the network comes back. A renderer that ends
// is reloaded once; ending again within a minute shows the client's page. A view that shows no own page
// (the pop-up's) shows an empty page instead.
class PageRecovery : public QObject {
    Q_OBJECT
public:
    PageRecovery(QWebEnginePage* page, QWidget* shownBy);

    // Off: failures leave the page empty instead of showing the client's own page.
    void setShowsOwnPage(bool shows);
    // The address the client's own page stands for; empty while the page is the portal's.
    QUrl failedAddress() const;
    // Loads the failed address again; false (and nothing done) while no failure is shown.
    bool retry();

    // Tests shorten the minute between retries; 0 restores it.
    static void setRetryIntervalForTesting(int ms);

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void onRetryTimer();
    void showTrouble(PageTrouble trouble, const QUrl& address, int status);

    QWebEnginePage* page_;
    QWidget* shownBy_;
    bool showsOwnPage_ = true;
    QUrl current_;  // the last http(s) address the page went to
    QUrl failed_;
    QTimer retryTimer_;
    QElapsedTimer lastRendererEnd_;
};

}  // namespace velquist
