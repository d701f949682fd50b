#pragma once
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

namespace velquist {

// What becomes of a page's request to go somewhere.
enum class PageRequestVerdict {
    Load,         // the page goes there itself
    openOutside,  // the system opens it (its default browser or mail program); the page stays
    Refuse,       // nothing happens
};

// A navigation of a frame: http and https load only on the portal's origins (PortalOrigins); a clicked link
// to another origin goes to the system's browser, anything else that would leave them (script, redirect,
// meta refresh) is refused. The program itself may also show about: and data: pages, frames the engine's
// inline documents; a clicked mailto link in the main frame goes to the system; every other scheme (file,
// smb, custom handlers) is refused.
PageRequestVerdict judgeNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);

// A request for a new window: only one the user made (a click), and only for http, https or mailto,
// goes to the system; a script alone opens nothing.
PageRequestVerdict judgeNewWindow(const QUrl& url, bool userInitiated);

// The page of the embedded browser: portal pages may not reach the system by themselves, stay on the
// portal's origins, and every permission they ask for is refused at once, but notifications for the portal
// base's own origin, which the member allows or refuses once; media plays only after a click, and a
// certificate error is never passed over.
class PortalPage : public QWebEnginePage {
    Q_OBJECT
public:
    PortalPage(QWebEngineProfile* profile, QObject* parent);

    // The member pressed a mouse button or key on the page (what makes a download asked for).
    void noteMemberInput();
    // Milliseconds since the member's last input on the page; -1 when there was none.
    qint64 msSinceMemberInput() const;

signals:
    // The user asked for address outside the client.
    void outsideRequested(const QUrl& address);
    // The page opened a dialog (alert, confirm, prompt) while its window is out of sight.
    void dialogOpenedWhileHidden();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // The page's dialogs, titled with the program's name and modal to the window (PageDialogs.h).
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    void refuseEveryPermission();
    // Notifications: the portal's own origin as the member answered (NotificationPermission.h).
    void askForNotifications(const QUrl& origin);

    QElapsedTimer lastInput_;
};

}  // namespace velquist
