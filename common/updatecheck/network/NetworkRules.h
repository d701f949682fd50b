#pragma once
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <optional>

class QNetworkReply;
class QNetworkRequest;

// The rules every request to the update channel follows: the client's and the updater's version check and
// every file the updater downloads. Nothing throws.
namespace updater {

// How many redirections one request may follow.
inline constexpr int kMaxRedirects = 10;

// Asks for the body exactly as stored (no compression), always from the network, with redirections left
// to the caller (allowedRedirectTarget, at most kMaxRedirects) and the certificates of the system (plus
// the tests' own).
void prepareRequest(QNetworkRequest& request);

// Follows a redirection only when it stays on the scheme, host and port it comes from: never to another
// server, never from https to http.
bool allowRedirect(const QUrl& from, const QUrl& to);

// Where a finished reply redirects to (its Location resolved against its address), when that is a
// redirection (301, 302, 303, 307, 308) allowRedirect lets it follow; nullopt otherwise.
std::optional<QUrl> allowedRedirectTarget(const QNetworkReply* reply);

// True when a finished reply's body arrived whole and as stored: no network error (a connection cut before
// the announced length or before the last chunk is one), no content encoding, and exactly as many bytes
// as a Content-Length announced. Finished alone proves nothing.
bool bodyIsComplete(const QNetworkReply* reply, qint64 received);

// Company networks reach the portal through a proxy: take the system's proxy settings (on Linux the
// http_proxy, https_proxy and no_proxy variables, on Windows the system's settings).
void useSystemProxySettings();

// Certificates trusted on top of the system's, for tests that serve https with their own authority.
void setExtraCaCertificatesForTesting(const QList<QSslCertificate>& certificates);

}  // namespace updater
