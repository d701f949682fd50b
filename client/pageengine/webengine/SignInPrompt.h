#pragma once
#include <QObject>
#include <QString>

class QAuthenticator;
class QUrl;
class QWebEnginePage;

namespace velquist {

struct SignInRequest;

// Answers a page's HTTP sign-in (Basic, Digest) and its proxy's with the sign-in dialog, modal to the
// window showing the page. Only the portal's origins are answered for a site; the proxy is the member's
// own. Cancelled, the engine shows the server's own 401 or 407 answer. The client keeps no credentials:
// the engine remembers them for the run, in memory. No password is ever logged.
class SignInPrompt : public QObject {
    Q_OBJECT
public:
    explicit SignInPrompt(QWebEnginePage* page);

private:
    void onAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator);
    void onProxyAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator,
                                       const QString& proxyHost);
    // Shows the dialog and fills authenticator with its answer, or empties it when cancelled.
    void ask(SignInRequest request, QAuthenticator* authenticator);

    QWebEnginePage* page_;
    // Which server and realm this page last answered, and with which name: asked again, it was refused.
    QString lastAnswered_;
    QString lastUserName_;
};

}  // namespace velquist
