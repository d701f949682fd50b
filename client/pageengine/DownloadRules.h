#pragma once
#include <QString>
#include <QUrl>

namespace velquist {

// How long after the member's last click or key press a download still counts as asked for.
inline constexpr qint64 kDownloadAfterInputMs = 5000;

// True when a download may be offered: the page showing and the file both on the portal's origins, and
// the member pressed a button or key on the page at most kDownloadAfterInputMs ago (msSinceInput < 0:
// never).
bool downloadAllowed(const QUrl& pageUrl, const QUrl& fileUrl, qint64 msSinceInput);

// The file's type, as ".exe", when opening it runs code on the member's system; "" otherwise.
QString runnableFileType(const QString& fileName);

}  // namespace velquist
