#include "SignInPrompt.h"

#include <QAuthenticator>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "LogCategories.h"
#include "PortalOrigins.h"
#include "SignInDialog.h"

namespace velquist {

namespace {

// The site as the member knows it: its host, and its port when it is not the scheme's own.
QString ShownServer(const QUrl& url) {
    const int port = url.port();
    const bool own = port < 0 || (url.scheme() == QLatin1String("http") && port == 80) ||
                     (url.scheme() == QLatin1String("https") && port == 443);
    return own ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(port);
}

}  // namespace

SignInPrompt::SignInPrompt(QWebEnginePage* page) : QObject(page), page_(page) {
    connect(page, &QWebEnginePage::authenticationRequired, this, &SignInPrompt::onAuthenticationRequired);
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            &SignInPrompt::onProxyAuthenticationRequired);
}

void SignInPrompt::onAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator) {
    // Only the portal's pages are shown, but a request of theirs may still reach elsewhere.
    if (!PortalOrigins::contains(url)) {
        qCInfo(lcBrowser) << "refused to sign in to" << url.toDisplayString() << "outside the portal";
        *authenticator = QAuthenticator();
        return;
    }
    SignInRequest request;
    request.server = ShownServer(url);
    request.realm = authenticator->realm();
    request.encrypted = url.scheme() == QLatin1String("https");
    ask(request, authenticator);
}

void SignInPrompt::onProxyAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator,
                                                 const QString& proxyHost) {
    Q_UNUSED(url);
    SignInRequest request;
    request.proxy = true;
    request.server = proxyHost;
    request.realm = authenticator->realm();
    request.encrypted = false;
    ask(request, authenticator);
}

void SignInPrompt::ask(SignInRequest request, QAuthenticator* authenticator) {
    const QString asker = (request.proxy ? QStringLiteral("proxy ") : QStringLiteral("site ")) +
                          request.server + QLatin1Char(' ') + request.realm;
    request.retry = asker == lastAnswered_;
    if (request.retry) request.userName = lastUserName_;
    QWebEngineView* view = QWebEngineView::forPage(page_);
    QWidget* owner = view != nullptr ? view->window() : nullptr;
    qCInfo(lcBrowser) << "asking the member to sign in to the" << (request.proxy ? "proxy" : "site")
                      << request.server << "realm" << request.realm << (request.retry ? "(again)" : "");

    // The engine waits for the answer before it returns: the dialog runs its own loop, in which the page or
    // the window may go (the program ends, the pop-up closes). Then nothing of theirs is touched again.
    QPointer<SignInPrompt> alive(this);
    QPointer<SignInDialog> dialog = new SignInDialog(request, owner);
    const int result = dialog->exec();
    if (alive == nullptr || dialog == nullptr) {
        delete dialog;
        *authenticator = QAuthenticator();
        if (alive != nullptr) lastAnswered_.clear();
        return;
    }
    const QString user = dialog->userName(), password = dialog->password();
    delete dialog;
    if (result != QDialog::Accepted || user.isEmpty()) {
        qCInfo(lcBrowser) << "the member did not sign in to" << request.server;
        *authenticator = QAuthenticator();
        lastAnswered_.clear();
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
    lastAnswered_ = asker;
    lastUserName_ = user;
}

}  // namespace velquist
