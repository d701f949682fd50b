#include "LoggingProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

LoggingProxy::LoggingProxy(QObject* parent) : QObject(parent) {
    // Port 0 lets the system choose; Address reads the chosen port back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LoggingProxy::OnConnection);
}

QString LoggingProxy::Address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void LoggingProxy::OnConnection() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { OnReadable(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void LoggingProxy::OnReadable(QTcpSocket* client) {
    QByteArray request = client->property("request").toByteArray() + client->readAll();
    client->setProperty("request", request);
    const qsizetype end = request.indexOf("\r\n\r\n");
    // Only the first complete request of a connection is forwarded; "passed" marks it, and any
    // later bytes are gathered but ignored.
    if (end < 0 || client->property("passed").toBool()) return;
    client->setProperty("passed", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    requests_ << QString::fromUtf8(line.value(0) + ' ' + line.value(1));
    const QUrl target(QString::fromUtf8(line.value(1)));
    // Passed on in origin form, with one answer per connection.
    QByteArray upstreamRequest = line.value(0) + ' ' +
                                 target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                                 line.value(2);
    // Header lines are split on '\n' and trimmed to drop the '\r'; connection headers are dropped
    // in favour of the single Connection: close.
    for (const QByteArray& header :
         request.mid(request.indexOf("\r\n") + 2, end - request.indexOf("\r\n") - 2).split('\n')) {
        const QByteArray trimmed = header.trimmed();
        if (trimmed.isEmpty() || trimmed.toLower().startsWith("proxy-connection") ||
            trimmed.toLower().startsWith("connection"))
            continue;
        upstreamRequest += "\r\n" + trimmed;
    }
    upstreamRequest += "\r\nConnection: close\r\n\r\n";

    // The upstream socket is a child of the client and dies with it; the QPointer covers a client
    // deleted by deleteLater before the upstream is done.
    auto* upstream = new QTcpSocket(client);
    QPointer<QTcpSocket> guarded(client);
    connect(upstream, &QTcpSocket::connected, upstream,
            [upstream, upstreamRequest] { upstream->write(upstreamRequest); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, guarded] {
        if (guarded) guarded->write(upstream->readAll());
    });
    connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, guarded] {
        if (guarded) {
            // Bytes still unread when the upstream closes are relayed before the client is closed.
            guarded->write(upstream->readAll());
            guarded->disconnectFromHost();
        }
    });
    connect(upstream, &QTcpSocket::errorOccurred, upstream, [guarded](QAbstractSocket::SocketError) {
        if (guarded) guarded->disconnectFromHost();
    });
    upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(target.port(80)));
}
