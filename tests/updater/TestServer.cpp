#include "TestServer.h"

#include <QTcpSocket>
#include <QTimer>

TestServer::TestServer(QObject* parent) : QObject(parent) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &TestServer::OnConnection);
}

QString TestServer::Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

void TestServer::Set(const QString& path, const Answer& answer) { answers_[path] = answer; }

TestServer::Answer TestServer::Ok(const QByteArray& body) {
    Answer answer;
    answer.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close";
    answer.body = body;
    return answer;
}

TestServer::Answer TestServer::Status(int code, const QByteArray& body) {
    Answer answer;
    answer.head = "HTTP/1.1 " + QByteArray::number(code) +
                  " Status\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close";
    answer.body = body;
    return answer;
}

TestServer::Answer TestServer::Redirect(const QString& location) {
    Answer answer = Status(302, "moved");
    answer.head += "\r\nLocation: " + location.toUtf8();
    return answer;
}

void TestServer::OnConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestServer::OnReadable(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
    requests_ << QString::fromUtf8(target);
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(target.split('?').value(0)));
    const Answer answer = answers_.value(path, Status(404, "not here"));
    if (answer.silent) return;

    QPointer<QTcpSocket> guarded(socket);
    socket->write(answer.head + "\r\n\r\n");
    if (answer.pauseAfter < 0) {
        socket->write(answer.body);
        socket->disconnectFromHost();
        return;
    }
    socket->write(answer.body.left(answer.pauseAfter));
    socket->flush();
    QTimer::singleShot(answer.pauseMs, this, [guarded, answer] {
        if (!guarded) return;
        if (!answer.cutOff) guarded->write(answer.body.mid(answer.pauseAfter));
        guarded->disconnectFromHost();
    });
}
