#include "HttpText.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "NetworkRules.h"
#include "VersionList.h"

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
    if (!decoder.isValid()) return {};
    return decoder.decode(bytes);
}

QString HttpGetText(const QString& address) {
    const QByteArray body = HttpGetBytes(address);
    return body.isEmpty() ? QString() : BytesToText(body, QStringLiteral("UTF-8"));
}

QByteArray HttpGetBytes(const QString& address) {
    QUrl url(address + QStringLiteral("?rNum=") + QString::number(FreshQueryNumber()));
    QNetworkAccessManager network;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.start(HttpTimeout());  // for the whole fetch, redirections included
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        QNetworkRequest request(url);
        PrepareRequest(request);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QEventLoop loop;
        bool tooLong = false;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
            if (received > kMaxListBytes) {
                tooLong = true;
                loop.quit();
            }
        });
        if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        reply->disconnect();
        if (!reply->isFinished()) {
            reply->abort();
            return {};
        }
        if (const auto target = AllowedRedirectTarget(reply.get())) {
            url = *target;
            continue;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (tooLong || status < 200 || status >= 300) return {};
        const QByteArray body = reply->readAll();
        // A cut, encoded or overlong body is no list: the same as no answer.
        if (body.size() > kMaxListBytes || !BodyIsComplete(reply.get(), body.size())) return {};
        return body;
    }
    return {};  // redirected too often
}

}  // namespace updater
