#include "DownloadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include "LogCategories.h"

namespace velquist {

namespace {

// Numbered names tried before giving up: a folder holding a thousand copies is no place to guess in.
constexpr int kMostNumbers = 999;

}  // namespace

QString numberedPath(const QString& path, int n) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    const QString numbered = dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
    return QDir(info.path()).filePath(numbered);
}

QString freePartialPath(const QString& target) {
    const QString first = target + kPartialSuffix;
    if (!QFileInfo::exists(first)) return first;
    for (int n = 1; n <= kMostNumbers; ++n) {
        const QString numbered = numberedPath(first, n);
        if (!QFileInfo::exists(numbered)) return numbered;
    }
    return first;
}

std::optional<QString> moveIntoPlace(const QString& partial, const QString& target, bool replaceAgreed) {
    if (replaceAgreed && QFileInfo::exists(target)) {
        // One step that replaces the old file: a kill leaves either the old file or the new one.
        std::error_code error;
        std::filesystem::rename(partial.toStdU16String(), target.toStdU16String(), error);
        if (!error) return target;
        qCInfo(lcBrowser) << "could not replace" << target << "by the download:" << error.message().c_str();
        return std::nullopt;
    }
    // QFile::rename never replaces a file: one that appears at the last moment is kept too.
    if (QFile::rename(partial, target)) return target;
    for (int n = 1; n <= kMostNumbers; ++n) {
        if (!QFileInfo::exists(partial)) break;
        const QString numbered = numberedPath(target, n);
        if (QFileInfo::exists(numbered)) continue;
        if (QFile::rename(partial, numbered)) return numbered;
    }
    qCInfo(lcBrowser) << "could not give the download" << partial << "the name" << target
                      << "or a numbered one";
    return std::nullopt;
}

}  // namespace velquist
