#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 with canned answers per path (the query is ignored). It lives as long as
// its owner and listens on a free port.
class TestServer : public QObject {
    Q_OBJECT

public:
    struct Answer {
        QByteArray head;         // status line and headers, without the blank line
        QByteArray body;         // the body as sent
        qint64 pauseAfter = -1;  // send this many body bytes, pause pauseMs, then the rest
        int pauseMs = 0;
        bool silent = false;  // never answer
        bool cutOff = false;  // close the connection after pauseAfter bytes
    };

    explicit TestServer(QObject* parent = nullptr);
    QString Base() const;  // "http://127.0.0.1:<port>"

    void Set(const QString& path, const Answer& answer);
    static Answer Ok(const QByteArray& body);
    static Answer Status(int code, const QByteArray& body = "error page");
    static Answer Redirect(const QString& location);

    // Every request target seen, query included, in order.
    QStringList Requests() const { return requests_; }

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QStringList requests_;
};
