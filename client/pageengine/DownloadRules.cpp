#include "DownloadRules.h"

#include <QStringList>

#include "PortalOrigins.h"

namespace velquist {

namespace {

// Types Windows, the desktops of Linux or their script hosts run when opened (double-clicked).
const QStringList kRunnable{
    QStringLiteral("exe"),     QStringLiteral("msi"),     QStringLiteral("msp"),
    QStringLiteral("bat"),     QStringLiteral("cmd"),     QStringLiteral("com"),
    QStringLiteral("scr"),     QStringLiteral("pif"),     QStringLiteral("cpl"),
    QStringLiteral("ps1"),     QStringLiteral("psm1"),    QStringLiteral("vbs"),
    QStringLiteral("vbe"),     QStringLiteral("js"),      QStringLiteral("jse"),
    QStringLiteral("wsf"),     QStringLiteral("wsh"),     QStringLiteral("hta"),
    QStringLiteral("lnk"),     QStringLiteral("url"),     QStringLiteral("reg"),
    QStringLiteral("jar"),     QStringLiteral("dll"),     QStringLiteral("appref-ms"),
    QStringLiteral("desktop"), QStringLiteral("sh"),      QStringLiteral("bash"),
    QStringLiteral("run"),     QStringLiteral("bin"),     QStringLiteral("appimage"),
    QStringLiteral("deb"),     QStringLiteral("rpm"),     QStringLiteral("py"),
    QStringLiteral("pl"),      QStringLiteral("command"),
};

}  // namespace

bool downloadAllowed(const QUrl& pageUrl, const QUrl& fileUrl, qint64 msSinceInput) {
    if (msSinceInput < 0 || msSinceInput > kDownloadAfterInputMs) return false;
    // A file the portal's script made (blob:http://portal/…) is the portal's.
    const QUrl file = fileUrl.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0
                          ? QUrl(fileUrl.path())
                          : fileUrl;
    return PortalOrigins::contains(pageUrl) && PortalOrigins::contains(file);
}

QString runnableFileType(const QString& fileName) {
    // Windows ignores trailing dots and spaces: "a.exe." runs as "a.exe".
    QString name = fileName.trimmed();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString type = name.mid(dot + 1).toLower();
    return kRunnable.contains(type) ? QLatin1Char('.') + type : QString();
}

}  // namespace velquist
