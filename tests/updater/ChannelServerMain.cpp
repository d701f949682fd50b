// Serves a folder as the portal's update channel on 127.0.0.1 for the end-to-end run:
//   updater_test_channel_server <port> <folder>
// GET /soft/Velquist/<path> answers the file below <folder>; everything else is 404. Ends by itself after
// five minutes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    // A non-numeric port argument gives 0, and listening on port 0 lets the system choose a free
    // port.
    const quint16 port = static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt());
    const QDir root(QString::fromLocal8Bit(argv[2]));
    QTcpServer server;
    // Exit code 1 when the port cannot be taken, 2 for a wrong argument count.
    if (!server.listen(QHostAddress::LocalHost, port)) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // readyRead may fire several times for one request, so the bytes gathered so far live
            // in the socket's "r" property until the blank line that ends the headers has arrived.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &root] {
                QByteArray request = socket->property("r").toByteArray() + socket->readAll();
                socket->setProperty("r", request);
                if (!request.contains("\r\n\r\n")) return;
                // The target is the request line's second word: "GET /soft/Velquist/a.txt?x=1
                // HTTP/1.1" gives "/soft/Velquist/a.txt?x=1", and the query is dropped before
                // percent-decoding.
                const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
                const QString path =
                    QString::fromUtf8(QByteArray::fromPercentEncoding(target.split('?').value(0)));
                const QString prefix = QStringLiteral("/soft/Velquist/");
                QByteArray status = "404 Not Found";
                QByteArray body = "not found";
                // The check runs on the decoded path, so a ".." written as "%2e%2e" is refused
                // with 404 as well.
                if (path.startsWith(prefix) && !path.contains(QStringLiteral(".."))) {
                    // Stripping the prefix maps "/soft/Velquist/files/a.txt" to "files/a.txt"
                    // below the served folder.
                    QFile file(root.filePath(path.mid(prefix.size())));
                    if (file.open(QIODevice::ReadOnly)) {
                        status = "200 OK";
                        body = file.readAll();
                    }
                }
                // Each connection gets exactly one answer, with a Content-Length;
                // disconnectFromHost waits until the pending bytes have been written.
                socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    // The server quits by itself after five minutes, even if the run that started it never stops
    // it.
    QTimer::singleShot(5 * 60 * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
