#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 with canned answers per path (the query is ignored), in the ways real
// servers and broken networks answer: chunked, gzip, cut at a byte, a Content-Length that lies either way,
// stalled, redirected, ranges (right or wrong), and over TLS. It lives as long as its owner and listens on a
// free port.
class TestServer : public QObject {
    Q_OBJECT

public:
    struct Answer {
        QByteArray head;         // status line and headers, without the blank line and Content-Length
        QByteArray body;         // the body before encoding
        qint64 pauseAfter = -1;  // send this many bytes of the body as sent, pause pauseMs, then the rest
        int pauseMs = 0;
        bool silent = false;          // never answer
        bool cutOff = false;          // close the connection after pauseAfter bytes
        bool chunked = false;         // Transfer-Encoding: chunked, in chunks of 4096 bytes
        bool gzip = false;            // Content-Encoding: gzip, whatever the request asked for
        qint64 cutAt = -1;            // close the connection after this many bytes of the body as sent
        qint64 announcedLength = -1;  // the Content-Length to claim instead of the true one
        QByteArray etag;  // when set: sent as ETag, and "Range: bytes=N-" is answered with 206 while the
                          // request's If-Range is absent or this tag (as real servers answer ranges)
        QByteArray lastModified;    // when set: sent as Last-Modified, and ranges are answered as for etag
                                    // while If-Range is absent, this date or etag
        bool ignoresRange = false;  // sends the ETag but answers every request whole (200)
        int cutTimes = -1;  // cutAt holds for this many requests, then the answer comes whole (-1: always)
        bool partialAlways = false;  // answers every request, with a Range or without, with 206 and the
                                     // whole body as "bytes 0-<last>/<size>" (a broken cache)
    };

    explicit TestServer(QObject* parent = nullptr);
    // Serves https with this certificate and key; Base() then names the host "localhost".
    TestServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent = nullptr);
    ~TestServer() override;
    QString Base() const;  // "http://127.0.0.1:<port>" or "https://localhost:<port>"
    quint16 Port() const;

    void Set(const QString& path, const Answer& answer);
    static Answer Ok(const QByteArray& body);
    static Answer Status(int code, const QByteArray& body = "error page");
    static Answer Redirect(const QString& location);

    // Every request target seen, query included, in order.
    QStringList Requests() const { return requests_; }
    // Every request's header block as received, in order.
    QList<QByteArray> RequestHeads() const { return heads_; }

    // The bytes a gzip encoder makes of data.
    static QByteArray Gzip(const QByteArray& data);

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QHash<QString, Answer> answers_;
    QStringList requests_;
    QList<QByteArray> heads_;
};
