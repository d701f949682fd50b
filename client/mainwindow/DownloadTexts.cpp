#include "DownloadTexts.h"

#include <QFileInfo>

namespace velquist {

QString downloadSizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(qMax<qint64>(bytes, 0));
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double size = double(bytes) / 1024;
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    // Three significant digits: "1.50 MB" reads as "1.5 MB", "123 MB" without decimals.
    const int decimals = size < 10 ? 2 : size < 100 ? 1 : 0;
    QString number = QString::number(size, 'f', decimals);
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(QLatin1Char('.'))) number.chop(1);
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

int downloadPercent(qint64 received, qint64 total) {
    if (total <= 0) return -1;
    if (received >= total) return 100;
    return int(qMax<qint64>(received, 0) * 100 / total);
}

QString downloadProgressText(const DownloadList::Entry& entry) {
    const QString name = QFileInfo(entry.path).fileName();
    const int percent = downloadPercent(entry.received, entry.total);
    if (percent < 0)
        return QStringLiteral("正在下载“%1”：已下载 %2").arg(name, downloadSizeText(entry.received));
    return QStringLiteral("正在下载“%1”：%2%（%3 / %4）")
        .arg(name)
        .arg(percent)
        .arg(downloadSizeText(entry.received), downloadSizeText(entry.total));
}

QString downloadEndText(const DownloadList::Entry& entry) {
    const QString name = QFileInfo(entry.path).fileName();
    switch (entry.state) {
        case DownloadList::State::Done:
            if (entry.renamed)
                return QStringLiteral("“%1”下载完成（所选位置已有同名文件，没有替换它）").arg(name);
            return QStringLiteral("“%1”下载完成").arg(name);
        case DownloadList::State::Failed:
            return QStringLiteral("“%1”下载失败：%2").arg(name, entry.failure);
        case DownloadList::State::Cancelled:
            return QStringLiteral("已取消下载“%1”").arg(name);
        case DownloadList::State::Running:
            break;
    }
    return downloadProgressText(entry);
}

}  // namespace velquist
