/*
 * Keeps one running instance per program, folder and user by means of a system instance lock and a
 * local socket named after it. Every start first calls claimOrHandOver: the lock's owner then
 * calls listen. A later start instead connects, sends the one show request and waits for "ok". The
 * key joins the program name to a hash of the cleaned folder, so copies in different folders run
 * apart. Both sides check that the peer belongs to the same user before exchanging anything.
 */
#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "LogCategories.h"
#include "platform/instance.h"

namespace velquist {

namespace {

// The one request a second start may make.
constexpr char kShowRequest[] = "show-maximized\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryPauseMs = 50;
// This is the total time a later start keeps retrying. Every channel shares it, and only
// setPatienceForTesting changes it.
int g_patienceMs = 60000;

}  // namespace

InstanceChannel::InstanceChannel(const QString& program, const QString& programFolder, QObject* parent)
    : QObject(parent) {
    const QByteArray folder = QDir::cleanPath(programFolder).toUtf8();
    // Taking 24 hex digits of the folder's SHA-256 keeps the key short while different folders
    // still give different keys.
    key_ = program + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24));
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::name() const {
    // The socket name comes from the lock, so it is empty until claimOrHandOver has run.
    return lock_ ? QString::fromStdString(lock_->channelName()) : QString();
}

void InstanceChannel::setPatienceForTesting(int milliseconds) { g_patienceMs = milliseconds; }

InstanceChannel::Claim InstanceChannel::claimOrHandOver() {
    const QDeadlineTimer deadline(g_patienceMs);
    bool reportedForeign = false;
    for (;;) {
        // Each round takes a fresh lock, so a mark that an ended instance frees is claimed on the
        // next try; the assignment releases the previous lock.
        lock_ = std::make_unique<platform::InstanceLock>(platform::InstanceLock::Acquire(key_.toStdString()));
        switch (lock_->state()) {
            case platform::InstanceLock::State::Owner:
                return Claim::Owner;
            case platform::InstanceLock::State::Unavailable:
                qCInfo(lcInstance).noquote() << "no instance mark:" << QString::fromStdString(lock_->error());
                return Claim::Unavailable;
            case platform::InstanceLock::State::OtherInstance:
                break;
        }
        // The holder may still be starting (not listening yet), busy or stopped: keep asking until it
        // answers, or until it is gone and the mark is free.
        const int left = static_cast<int>(deadline.remainingTime());
        switch (tryHandOver(left)) {
            case Attempt::Answered:
                return Claim::HandedOver;
            case Attempt::Foreign:
                // A foreign listener is logged only once and is then retried like a missing
                // server.
                if (!reportedForeign)
                    qCInfo(lcInstance) << "ignoring a listener of another user on" << name();
                reportedForeign = true;
                break;
            case Attempt::NoServer:
            case Attempt::Dropped:
                break;
        }
        if (deadline.hasExpired()) {
            qCInfo(lcInstance) << "the running instance did not answer within" << g_patienceMs << "ms";
            return Claim::NoAnswer;
        }
        // A 50 ms pause between rounds keeps the loop from spinning.
        QThread::msleep(kRetryPauseMs);
    }
}

InstanceChannel::Attempt InstanceChannel::tryHandOver(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name(), QIODevice::ReadWrite);
    // Each connection try waits up to one second on its own, apart from the overall patience.
    if (!socket.waitForConnected(kConnectTimeoutMs)) return Attempt::NoServer;
    if (!platform::PeerIsSameUser(static_cast<std::intptr_t>(socket.socketDescriptor()))) {
        socket.abort();
        return Attempt::Foreign;
    }
    socket.write(kShowRequest);
    socket.flush();
    // A connected instance that does not answer yet is busy or stopped: it still runs, so wait for it.
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs);
    // Reads until a newline arrives. A dropped connection or an expired deadline ends the wait. A
    // wait that returns early on a socket that is still connected loops again.
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired()) break;
            continue;
        }
        answer += socket.readAll();
    }
    socket.abort();
    // Only an answer starting with "ok" counts. Anything else, including no answer, is Dropped,
    // and the caller retries.
    if (answer.startsWith("ok")) return Attempt::Answered;
    return Attempt::Dropped;
}

bool InstanceChannel::listen(std::function<bool()> onShowRequest) {
    onShowRequest_ = std::move(onShowRequest);
    server_ = new QLocalServer(this);
    // Restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    // Holding the mark, this process is the only one that may use the name: whatever is left there
    // belongs to an instance that has ended.
    QLocalServer::removeServer(name());
    if (server_->listen(name())) return true;
    qCInfo(lcInstance) << "cannot listen on" << name() << ":" << server_->errorString();
    return false;
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself once it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!platform::PeerIsSameUser(static_cast<std::intptr_t>(socket->socketDescriptor()))) {
            qCInfo(lcInstance) << "refusing a request from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Requests are tiny; anything but the one request is dropped.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            // Without a handler the request is accepted. A handler that returns false gets no
            // "ok", so the other start counts the attempt as Dropped and retries.
            if (line == kShowRequest && (!onShowRequest_ || onShowRequest_())) {
                socket->write("ok\n");
                socket->flush();
            }
            // Every connection is closed after one line, whether it was answered or not.
            socket->disconnectFromServer();
        });
    }
}

}  // namespace velquist
