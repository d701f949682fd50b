#include "SignInDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquist {

namespace {

const QString kTitle = QStringLiteral("Orrinda");
const QString kSiteAsks = QStringLiteral("网站 %1 要求登录");
const QString kProxyAsks = QStringLiteral("代理服务器 %1 要求登录");
const QString kRealm = QStringLiteral("说明：%1");
const QString kSiteUnencrypted = QStringLiteral("与此网站的连接未加密，密码可能被他人看到。");
const QString kProxyUnencrypted = QStringLiteral("与代理服务器的连接未加密，密码可能被他人看到。");
const QString kRefused = QStringLiteral("用户名或密码不正确，请重新输入。");
const QString kUserName = QStringLiteral("用户名(&U)：");
const QString kPassword = QStringLiteral("密码(&P)：");
const QString kSignIn = QStringLiteral("登录");
const QString kCancel = QStringLiteral("取消");

constexpr int kRealmShown = 120;

QLabel* PlainLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QString shownRealm(const QString& realm) {
    QString shown;
    for (const QChar c : realm.left(4 * kRealmShown)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
        shown += c;
    }
    shown = shown.simplified();
    if (shown.size() > kRealmShown) shown = shown.left(kRealmShown - 1) + QChar(0x2026);
    return shown;
}

SignInDialog::SignInDialog(const SignInRequest& request, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SignInDialog"));
    // Closing it never ends the program, whatever the application's quit-on-last-window setting.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(kTitle);

    askingServer = PlainLabel(QStringLiteral("askingServer"), this);
    askingServer->setText((request.proxy ? kProxyAsks : kSiteAsks).arg(request.server));
    realmText = PlainLabel(QStringLiteral("realmText"), this);
    const QString realm = shownRealm(request.realm);
    realmText->setText(kRealm.arg(realm));
    realmText->setVisible(!realm.isEmpty());
    warning = PlainLabel(QStringLiteral("warning"), this);
    QStringList warnings;
    if (request.retry) warnings << kRefused;
    if (!request.encrypted) warnings << (request.proxy ? kProxyUnencrypted : kSiteUnencrypted);
    warning->setText(warnings.join(QLatin1Char('\n')));
    warning->setVisible(!warnings.isEmpty());

    userNameEdit = new QLineEdit(request.userName, this);
    userNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    userNameEdit->setAccessibleName(QStringLiteral("用户名"));
    userNameEdit->setMaxLength(256);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setAccessibleName(QStringLiteral("密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(256);

    buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    signInButton = buttons->addButton(kSignIn, QDialogButtonBox::AcceptRole);
    signInButton->setObjectName(QStringLiteral("signInButton"));
    signInButton->setDefault(true);
    cancelButton = buttons->addButton(kCancel, QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(userNameEdit, &QLineEdit::textChanged, this, &SignInDialog::onUserNameEdited);

    auto* fields = new QFormLayout;
    auto* userLabel = new QLabel(kUserName, this);
    userLabel->setBuddy(userNameEdit);
    auto* passwordLabel = new QLabel(kPassword, this);
    passwordLabel->setBuddy(passwordEdit);
    fields->addRow(userLabel, userNameEdit);
    fields->addRow(passwordLabel, passwordEdit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(askingServer);
    layout->addWidget(realmText);
    layout->addWidget(warning);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setAccessibleDescription(askingServer->text());
    setMinimumWidth(360);

    onUserNameEdited();
    // On a retry the name stands: the password is what is asked for again.
    if (request.userName.isEmpty())
        userNameEdit->setFocus();
    else
        passwordEdit->setFocus();
}

QString SignInDialog::userName() const { return userNameEdit->text(); }

QString SignInDialog::password() const { return passwordEdit->text(); }

// A sign-in without a name is no answer.
void SignInDialog::onUserNameEdited() { signInButton->setEnabled(!userNameEdit->text().isEmpty()); }

}  // namespace velquist
