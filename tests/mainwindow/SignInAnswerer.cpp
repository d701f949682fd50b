#include "SignInAnswerer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "SignInDialog.h"

SignInAnswerer::SignInAnswerer(const QStringList& answers, QObject* parent)
    : QObject(parent), answers_(answers) {
    connect(&poll_, &QTimer::timeout, this, &SignInAnswerer::onPoll);
    poll_.start(50);
}

void SignInAnswerer::onPoll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<velquist::SignInDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible() || dialog->property("answered").toBool()) continue;
        dialog->setProperty("answered", true);
        Shown shown;
        shown.server = dialog->askingServer->text();
        shown.realm = dialog->realmText->isVisibleTo(dialog) ? dialog->realmText->text() : QString();
        shown.warning = dialog->warning->isVisibleTo(dialog) ? dialog->warning->text() : QString();
        shown.userName = dialog->userNameEdit->text();
        shown.passwordHidden = dialog->passwordEdit->echoMode() == QLineEdit::Password;
        shown.owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
        shown.modalToOwner = dialog->isModal() && shown.owner != nullptr;
        shown_ << shown;
        const QString answer = answers_.isEmpty() ? QStringLiteral("cancel") : answers_.takeFirst();
        if (answer == QLatin1String("close")) {
            emit closeAsked();
            return;
        }
        if (answer == QLatin1String("cancel")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            continue;
        }
        dialog->userNameEdit->clear();
        QTest::keyClicks(dialog->userNameEdit, answer.section(QLatin1Char(':'), 0, 0));
        QTest::keyClicks(dialog->passwordEdit, answer.section(QLatin1Char(':'), 1));
        QTest::mouseClick(dialog->signInButton, Qt::LeftButton);
    }
}
