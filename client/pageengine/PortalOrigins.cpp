#include "PortalOrigins.h"

#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

QStringList& TestingOrigins() {
    static QStringList origins;
    return origins;
}

// scheme://host:port with the scheme's default port written out; "" for anything but http and https.
QString OriginOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    int port = -1;
    if (scheme == QLatin1String("http"))
        port = url.port(80);
    else if (scheme == QLatin1String("https"))
        port = url.port(443);
    else
        return {};
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

QStringList BuildOrigins() {
    QStringList origins{OriginOf(QUrl(QString::fromUtf8(build::kPortalBase)))};
    for (const QString& extra :
         QString::fromUtf8(build::kExtraOrigins).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        origins << OriginOf(QUrl(extra));
    origins.removeAll(QString());
    return origins;
}

const QStringList& Origins() {
    if (!TestingOrigins().isEmpty()) return TestingOrigins();
    static const QStringList built = BuildOrigins();
    return built;
}

}  // namespace

bool PortalOrigins::contains(const QUrl& url) {
    const QString origin = OriginOf(url);
    return !origin.isEmpty() && Origins().contains(origin);
}

bool PortalOrigins::isBase(const QUrl& url) {
    const QString origin = OriginOf(url);
    // The build's base alone (a base that is no web address leaves no origin, not the first listed one).
    const QString base = !TestingOrigins().isEmpty() ? TestingOrigins().first()
                                                     : OriginOf(QUrl(QString::fromUtf8(build::kPortalBase)));
    return !origin.isEmpty() && origin == base;
}

bool PortalOrigins::isPortalCookieDomain(const QString& domain) {
    if (Origins().isEmpty()) return false;
    const QString host = QUrl(Origins().first()).host();
    QString bare = domain.toLower();
    if (bare.startsWith(QLatin1Char('.'))) bare.remove(0, 1);
    // A cookie for the base's host, or for a parent domain the base's host is part of.
    return host == bare || host.endsWith(QLatin1Char('.') + bare);
}

QStringList PortalOrigins::list() { return Origins(); }

void PortalOrigins::setForTesting(const QStringList& origins) {
    QStringList judged;
    for (const QString& origin : origins) judged << OriginOf(QUrl(origin));
    judged.removeAll(QString());
    TestingOrigins() = judged;
}

}  // namespace velquist
