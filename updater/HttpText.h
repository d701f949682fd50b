#pragma once
#include <QByteArray>
#include <QString>

// The version list's HTTP request (and the signed manifest's) and its decoding. Failures give the empty text,
// which the wizard shows as a poor connection; nothing throws.
namespace updater {

// A longer body is no version list: it is refused like an empty one.
inline constexpr qint64 kMaxListBytes = 1024 * 1024;

// One GET of address + "?rNum=" + a fresh number from 1 to 9999. Waits for the answer without taking user
// input (the window still repaints). The body decoded from UTF-8, or "" when there is no answer within the
// time-out, the status is not a success, the body is too long or did not arrive whole and as stored, or a
// redirection leaves the portal (NetworkRules.h).
QString HttpGetText(const QString& address);

// The same GET under the same rules, the body as it arrived, without decoding; "" on any failure.
QByteArray HttpGetBytes(const QString& address);

// Decodes bytes in the named character set; a leading byte-order mark is dropped.
QString BytesToText(const QByteArray& bytes, const QString& charset);

// How long HttpGetText waits for an answer (30 s); 0 returns to that.
void SetHttpTimeoutForTesting(int milliseconds);
int HttpTimeout();

}  // namespace updater
