#include "HttpText.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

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

void HttpText::setTimeoutForTesting(int milliseconds) { TimeoutOverride() = milliseconds; }

int HttpText::timeout() { return TimeoutOverride() > 0 ? TimeoutOverride() : kDefaultTimeout; }

QString HttpText::bytesToText(const QByteArray& bytes, const QString& charset) {
    QStringDecoder decoder(charset.toUtf8().constData());
    if (!decoder.isValid()) return {};
    return decoder.decode(bytes);
}

HttpText::HttpText(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &HttpText::onTimeout);
}

HttpText::~HttpText() { dropReply(); }

void HttpText::get(const QString& address) {
    dropReply();
    if (network_) network_->deleteLater();
    network_ = new QNetworkAccessManager(this);
    redirects_ = 0;
    running_ = true;
    timeout_.start(timeout());  // for the whole fetch, redirections included
    request(QUrl(address + QStringLiteral("?rNum=") + QString::number(FreshQueryNumber())));
}

void HttpText::request(const QUrl& url) {
    QNetworkRequest request(url);
    prepareRequest(request);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64) { onDownloadProgress(received); });
    connect(reply_, &QNetworkReply::finished, this, &HttpText::onReplyFinished);
    // A reply that failed at once may be finished already: its answer is taken up from the event loop.
    if (reply_->isFinished())
        QMetaObject::invokeMethod(this, &HttpText::onReplyFinished, Qt::QueuedConnection);
}

void HttpText::onDownloadProgress(qint64 received) {
    if (received <= kMaxListBytes || !reply_) return;
    dropReply();
    finish({});
}

void HttpText::onTimeout() {
    if (!running_) return;
    dropReply();
    finish({});
}

void HttpText::onReplyFinished() {
    if (!reply_ || !reply_->isFinished()) return;
    QNetworkReply* reply = reply_;
    reply->disconnect(this);
    reply_ = nullptr;
    reply->deleteLater();
    if (const auto target = allowedRedirectTarget(reply)) {
        if (++redirects_ > kMaxRedirects) {
            finish({});  // redirected too often
            return;
        }
        request(*target);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) {
        finish({});
        return;
    }
    const QByteArray body = reply->readAll();
    // A cut, encoded or overlong body is no list: the same as no answer.
    if (body.size() > kMaxListBytes || !bodyIsComplete(reply, body.size())) {
        finish({});
        return;
    }
    finish(body);
}

void HttpText::finish(const QByteArray& body) {
    timeout_.stop();
    running_ = false;
    emit finished(body);
}

void HttpText::dropReply() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

}  // namespace updater
