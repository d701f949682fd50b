#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

// Answers the client's sign-in dialogs as the member would, one answer per dialog in the order given, and
// records what each dialog showed. An answer is "user:password" (typed, then 登录 clicked), "cancel"
// (Escape) or "close" (the dialog is left open and closeAsked emitted: the test takes its window away); a
// dialog beyond the answers is cancelled and recorded.
class SignInAnswerer : public QObject {
    Q_OBJECT
public:
    explicit SignInAnswerer(const QStringList& answers, QObject* parent = nullptr);

    struct Shown {
        QString server, realm, warning, userName;
        bool passwordHidden = false;
        bool modalToOwner = false;
        QWidget* owner = nullptr;
    };
    QList<Shown> shown() const { return shown_; }

signals:
    void closeAsked();

private:
    void onPoll();

    QStringList answers_;
    QList<Shown> shown_;
    QTimer poll_;
};
