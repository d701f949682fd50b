#pragma once
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velquist {

// Who asks for a sign-in and how it is shown.
struct SignInRequest {
    bool proxy = false;     // a proxy server asks, not the site
    QString server;         // the site's host and port, or the proxy's host
    QString realm;          // the server's own description of what is protected (its text, shown plainly)
    bool encrypted = true;  // the password travels over https
    bool retry = false;     // the last answer to the same server and realm was refused
    QString userName;       // filled in already (the last answer's, on a retry)
};

// The sign-in dialog of a page or a proxy: which server asks and its description, the user name and the
// password; modal to the window. It keeps nothing once it closes.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    SignInDialog(const SignInRequest& request, QWidget* owner);

    QString userName() const;
    QString password() const;

    QLabel* askingServer;
    QLabel* realmText;
    QLabel* warning;
    QLineEdit* userNameEdit;
    QLineEdit* passwordEdit;
    QDialogButtonBox* buttons;
    QPushButton* signInButton;
    QPushButton* cancelButton;

private:
    void onUserNameEdited();
};

// A server's description as shown: control characters dropped, cut to a readable length.
QString shownRealm(const QString& realm);

}  // namespace velquist
