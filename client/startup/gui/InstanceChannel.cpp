#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace velquist {

namespace {

// The one request a second start may make.
constexpr char kShowRequest[] = "show-maximized\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;

QString UserName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    return user;
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& programFolder, QObject* parent) : QObject(parent) {
    const QByteArray key = (QDir::cleanPath(programFolder) + QLatin1Char('|') + UserName()).toUtf8();
    name_ = QStringLiteral("velquist-") +
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::HandOver() {
    QLocalSocket socket;
    socket.connectToServer(name_, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
    // The running instance answers once it has taken the request; a stale or foreign listener does not.
    const bool answered = socket.waitForReadyRead(kReadTimeoutMs) && socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    return answered;
}

bool InstanceChannel::Listen(std::function<void()> onShowRequest) {
    onShowRequest_ = std::move(onShowRequest);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::OnNewConnection);
    if (server_->listen(name_)) return true;
    // A socket left behind by an instance that died: nobody answered HandOver, so take the name over.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void InstanceChannel::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Requests are tiny; anything but the one request is dropped.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            if (line == kShowRequest) {
                socket->write("ok\n");
                socket->flush();
                if (onShowRequest_) onShowRequest_();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace velquist
