#include "NetworkRules.h"

#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include "LogCategories.h"

namespace updater {

namespace {

QList<QSslCertificate>& extraCaCertificates() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

}  // namespace

void prepareRequest(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QVariant::fromValue(QNetworkRequest::ManualRedirectPolicy));
    if (!extraCaCertificates().isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(extraCaCertificates());
        request.setSslConfiguration(tls);
    }
}

bool allowRedirect(const QUrl& from, const QUrl& to) {
    const int defaultPort = from.scheme() == QLatin1String("https") ? 443 : 80;
    return to.isValid() && to.scheme() == from.scheme() &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           to.port(defaultPort) == from.port(defaultPort);
}

std::optional<QUrl> allowedRedirectTarget(const QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    // Qt's parsed header drops relative addresses, which servers send as often as absolute ones.
    const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location").trimmed());
    if (!location.isValid() || location.isEmpty()) return std::nullopt;
    const QUrl target = reply->url().resolved(location);
    if (!allowRedirect(reply->url(), target)) {
        qCInfo(lcUpdate) << "redirection refused:" << reply->url() << "to" << target;
        return std::nullopt;
    }
    return target;
}

bool bodyIsComplete(const QNetworkReply* reply, qint64 received) {
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcUpdate) << "incomplete answer:" << reply->url() << reply->errorString();
        return false;
    }
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        qCInfo(lcUpdate) << "answer in an encoding that was not asked for:" << reply->url() << encoding;
        return false;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received) {
        qCInfo(lcUpdate) << "answer of" << received << "bytes, announced" << length.toLongLong() << ":"
                         << reply->url();
        return false;
    }
    return true;
}

void useSystemProxySettings() { QNetworkProxyFactory::setUseSystemConfiguration(true); }

void setExtraCaCertificatesForTesting(const QList<QSslCertificate>& certificates) {
    extraCaCertificates() = certificates;
}

}  // namespace updater
