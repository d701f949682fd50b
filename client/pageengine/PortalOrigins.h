#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace velquist {

// The origins the client's frame may show: the portal base's (scheme, host and port) and those the owner
// lists at build time. Both page engines judge by it; it needs no engine.
class PortalOrigins {
public:
    // True when url is http or https on one of the origins (the default port written or not).
    static bool contains(const QUrl& url);
    // True when url is on the portal base's own origin (scheme, host and port), not on a listed one.
    static bool isBase(const QUrl& url);
    // True when a cookie for domain belongs to the portal base's host (cookies know hosts, not ports).
    static bool isPortalCookieDomain(const QString& domain);
    // The origins as scheme://host:port, the base's first.
    static QStringList list();

    // Tests put their own servers in place of the build's origins; an empty list restores the build's.
    static void setForTesting(const QStringList& origins);
};

}  // namespace velquist
