#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

#include <memory>

// A web site on a loopback address of its own (127.0.0.1, 127.0.0.2, …) with canned answers per path (the
// query ignored), plain or over TLS; every connection is closed after its answer. Lives as long as its
// owner; close() and open() again keep the port, as a portal that goes away and comes back.
class LoopbackSite : public QObject {
    Q_OBJECT
public:
    explicit LoopbackSite(const QHostAddress& address, QObject* parent = nullptr);
    // Serves https with this certificate (one no browser trusts).
    LoopbackSite(const QHostAddress& address, const QSslCertificate& certificate, const QSslKey& key,
                 QObject* parent = nullptr);
    ~LoopbackSite() override;

    // "http://127.0.0.2:<port>" (https when over TLS).
    QString base() const;
    // status is the status line's end ("200 OK"); head holds further header lines, each ending in \r\n.
    void set(const QString& path, const QByteArray& status, const QByteArray& body,
             const QByteArray& head = {});
    void close();
    bool open();

    // Every path asked for, in order.
    QStringList requests() const { return requests_; }
    // The header lines of every request, in order (the request line first).
    QList<QByteArray> requestHeads() const { return heads_; }

private:
    void answer(QTcpSocket* socket);

    QHostAddress address_;
    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    quint16 port_ = 0;
    struct Answer {
        QByteArray status, body, head;
    };
    QHash<QString, Answer> answers_;
    QStringList requests_;
    QList<QByteArray> heads_;
};
