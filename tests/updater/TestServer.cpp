#include "TestServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

TestServer::TestServer(QObject* parent) : QObject(parent), server_(std::make_unique<QTcpServer>()) {
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestServer::OnConnection);
}

TestServer::TestServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
    : QObject(parent), tls_(true) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    server_ = std::move(server);
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestServer::OnConnection);
}

TestServer::~TestServer() = default;

QString TestServer::Base() const {
    return tls_ ? QStringLiteral("https://localhost:%1").arg(Port())
                : QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

quint16 TestServer::Port() const { return server_->serverPort(); }

void TestServer::Set(const QString& path, const Answer& answer) { answers_[path] = answer; }

TestServer::Answer TestServer::Ok(const QByteArray& body) {
    Answer answer;
    answer.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close";
    answer.body = body;
    return answer;
}

TestServer::Answer TestServer::Status(int code, const QByteArray& body) {
    Answer answer;
    answer.head =
        "HTTP/1.1 " + QByteArray::number(code) + " Status\r\nContent-Type: text/html\r\nConnection: close";
    answer.body = body;
    return answer;
}

TestServer::Answer TestServer::Redirect(const QString& location) {
    Answer answer = Status(302, "moved");
    answer.head += "\r\nLocation: " + location.toUtf8();
    return answer;
}

QByteArray TestServer::Gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void TestServer::OnConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void TestServer::OnReadable(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    heads_ << request.left(request.indexOf("\r\n\r\n"));
    const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
    requests_ << QString::fromUtf8(target);
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(target.split('?').value(0)));
    Answer answer = answers_.value(path, Status(404, "not here"));
    if (answer.silent) return;
    if (answers_.contains(path) && answer.cutTimes > 0) --answers_[path].cutTimes;
    if (answer.cutTimes == 0) answer.cutAt = -1;

    QByteArray payload = answer.gzip ? Gzip(answer.body) : answer.body;
    QByteArray head = answer.head;
    QByteArray validators;
    if (!answer.etag.isEmpty()) validators += "\r\nETag: " + answer.etag;
    if (!answer.lastModified.isEmpty()) validators += "\r\nLast-Modified: " + answer.lastModified;
    head += validators;
    const QByteArray partialHead = "HTTP/1.1 206 Partial Content\r\nConnection: close" + validators;
    if (answer.partialAlways) {
        head = partialHead + "\r\nContent-Range: bytes 0-" + QByteArray::number(payload.size() - 1) + "/" +
               QByteArray::number(payload.size());
    } else if (!validators.isEmpty()) {
        QByteArray range, ifRange;
        for (const QByteArray& line : heads_.last().split('\n')) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (name == "range") range = value;
            if (name == "if-range") ifRange = value;
        }
        bool number = false;
        const qint64 from = range.startsWith("bytes=") && range.endsWith("-")
                                ? range.mid(6, range.size() - 7).toLongLong(&number)
                                : 0;
        const bool sameFile = ifRange.isEmpty() || (!answer.etag.isEmpty() && ifRange == answer.etag) ||
                              (!answer.lastModified.isEmpty() && ifRange == answer.lastModified);
        if (number && !answer.ignoresRange && from < payload.size() && sameFile) {
            head = partialHead + "\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                   QByteArray::number(payload.size() - 1) + "/" + QByteArray::number(payload.size());
            payload = payload.mid(from);
        }
    }
    if (answer.gzip) head += "\r\nContent-Encoding: gzip";
    QByteArray wire;
    if (answer.chunked) {
        head += "\r\nTransfer-Encoding: chunked";
        for (qsizetype at = 0; at < payload.size(); at += 4096) {
            const QByteArray piece = payload.mid(at, 4096);
            wire += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        wire += "0\r\n\r\n";
    } else {
        head += "\r\nContent-Length: " +
                QByteArray::number(answer.announcedLength >= 0 ? answer.announcedLength : payload.size());
        wire = payload;
    }
    if (answer.cutAt >= 0) wire.truncate(answer.cutAt);

    QPointer<QTcpSocket> guarded(socket);
    socket->write(head + "\r\n\r\n");
    if (answer.pauseAfter < 0) {
        socket->write(wire);
        socket->disconnectFromHost();
        return;
    }
    socket->write(wire.left(answer.pauseAfter));
    socket->flush();
    QTimer::singleShot(answer.pauseMs, this, [guarded, answer, wire] {
        if (!guarded) return;
        if (!answer.cutOff) guarded->write(wire.mid(answer.pauseAfter));
        guarded->disconnectFromHost();
    });
}
