#pragma once
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP proxy on 127.0.0.1 that logs every request it carries and passes it on to the same port on
// 127.0.0.1, whatever host the request names, so that nothing leaves the machine.
class LoggingProxy : public QObject {
    Q_OBJECT

public:
    explicit LoggingProxy(QObject* parent = nullptr);
    QString Address() const;                            // "http://127.0.0.1:<port>"
    QStringList Requests() const { return requests_; }  // request lines, absolute addresses

private:
    void OnConnection();
    void OnReadable(QTcpSocket* client);

    QTcpServer server_;
    QStringList requests_;
};
