#include "LoopbackSite.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

LoopbackSite::LoopbackSite(const QHostAddress& address, QObject* parent)
    : QObject(parent), address_(address), server_(std::make_unique<QTcpServer>()) {
    open();
}

LoopbackSite::LoopbackSite(const QHostAddress& address, const QSslCertificate& certificate,
                           const QSslKey& key, QObject* parent)
    : QObject(parent), address_(address), tls_(true) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    server_ = std::move(server);
    open();
}

LoopbackSite::~LoopbackSite() = default;

bool LoopbackSite::open() {
    if (server_->isListening()) return true;
    if (!server_->listen(address_, port_)) return false;
    port_ = server_->serverPort();
    if (!server_->property("served").toBool()) {
        server_->setProperty("served", true);
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    return true;
}

void LoopbackSite::close() { server_->close(); }

QString LoopbackSite::base() const {
    return QStringLiteral("%1://%2:%3").arg(tls_ ? "https" : "http", address_.toString()).arg(port_);
}

void LoopbackSite::set(const QString& path, const QByteArray& status, const QByteArray& body,
                       const QByteArray& head) {
    answers_.insert(path, {status, body, head});
}

void LoopbackSite::answer(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line[1])).path() : QString();
    requests_ << path;
    heads_ << request.left(request.indexOf("\r\n\r\n"));
    const auto found = answers_.constFind(path);
    const Answer a = found != answers_.constEnd() ? *found : Answer{"404 Not Found", "", ""};
    QByteArray reply = "HTTP/1.1 " + a.status + "\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                       "\r\nConnection: close\r\n";
    if (!a.head.contains("Content-Type")) reply += "Content-Type: text/html; charset=utf-8\r\n";
    reply += a.head + "\r\n" + a.body;
    socket->write(reply);
    socket->disconnectFromHost();
}
