/*
 * Fetches a small text file over HTTP synchronously: a local event loop waits until the reply
 * finishes, the timeout fires or the body passes kMaxListBytes, and the body is decoded as UTF-8
 * only after a complete 2xx reply. Any failure returns an empty string. The timeout is 30 s unless
 * a positive test override is set.
 */
#include "modHttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "modFunction.h"

namespace updater {

namespace {

constexpr int kDefaultTimeout = 30000;

int& TimeoutOverride() {
    static int milliseconds = 0;
    return milliseconds;
}

}  // namespace

void SetHttpTimeoutForTesting(int milliseconds) { TimeoutOverride() = milliseconds; }

int HttpTimeout() { return TimeoutOverride() > 0 ? TimeoutOverride() : kDefaultTimeout; }

QString BytesToText(const QByteArray& bytes, const QString& charset) {
    QStringDecoder decoder(charset.toUtf8().constData());
    // An unknown charset name gives an empty string.
    if (!decoder.isValid()) return {};
    return decoder.decode(bytes);
}

QString HttpGetText(const QString& address) {
    // A fresh rNum query value and AlwaysNetwork keep caches from answering with an old list.
    const QUrl url(address + QStringLiteral("?rNum=") + QString::number(FreshQueryNumber()));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxListBytes) {
            tooLong = true;
            loop.quit();
        }
    });
    timeout.start(HttpTimeout());
    // User input is held back while waiting; if the reply already finished, the loop is skipped.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    QString text;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isFinished() && !tooLong && reply->error() == QNetworkReply::NoError && status >= 200 &&
        status < 300) {
        const QByteArray body = reply->readAll();
        if (body.size() <= kMaxListBytes) text = BytesToText(body, QStringLiteral("UTF-8"));
    }
    // Aborting first stops a transfer cut short by the timeout or size limit before the reply is
    // deleted.
    reply->abort();
    delete reply;
    return text;
}

}  // namespace updater
