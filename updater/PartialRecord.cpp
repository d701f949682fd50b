#include "PartialRecord.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "EntryRules.h"
#include "LogCategories.h"

namespace updater {

namespace {

// How much older than the answer's Date a Last-Modified must be to tell this file from the next: a file
// changed twice within the clock's step (a second, or two on FAT) keeps its Last-Modified.
constexpr qint64 kStrongDateAge = 60;
// The record's last line: whether its validator tells every version of the file apart.
constexpr const char* kStrong = "strong";
constexpr const char* kWeak = "weak";
// More than any address and validator take.
constexpr qint64 kMaxRecordSize = 64 * 1024;

// An HTTP date in any of its three forms. Qt parses them only for the headers it knows: the text goes
// through a request's Last-Modified, whatever header it came in.
QDateTime HttpDate(const QByteArray& text) {
    QNetworkRequest parser;
    parser.setRawHeader("Last-Modified", text);
    return parser.header(QNetworkRequest::LastModifiedHeader).toDateTime();
}

}  // namespace

PartialRecord::Validator PartialRecord::ValidatorOf(const QNetworkReply& reply) {
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/")) return {etag, true};
    const QByteArray modified = reply.rawHeader("Last-Modified").trimmed();
    if (modified.isEmpty()) return {};
    const QDateTime changed = HttpDate(modified);
    const QDateTime date = HttpDate(reply.rawHeader("Date").trimmed());
    return {modified, changed.isValid() && date.isValid() && changed.secsTo(date) >= kStrongDateAge};
}

PartialRecord::PartialRecord(const QString& finalPath)
    : data_(finalPath + QLatin1String(kPartialSuffix)),
      record_(finalPath + QLatin1String(kPartialInfoSuffix)) {}

qint64 PartialRecord::resumeOffset(const QString& url, bool resultChecked, QByteArray* validator) const {
    QFile info(record_);
    const QList<QByteArray> lines =
        info.open(QIODevice::ReadOnly) ? info.read(kMaxRecordSize).split('\n') : QList<QByteArray>();
    const QFileInfo data(data_);
    const bool trusted = lines.size() >= 3 && (lines[2] == kStrong || (lines[2] == kWeak && resultChecked));
    if (!trusted || lines[0] != url.toUtf8() || lines[1].isEmpty() || !data.isFile() || data.size() <= 0)
        return 0;
    *validator = lines[1];
    return data.size();
}

void PartialRecord::drop() const {
    QFile::remove(record_);
    QFile::remove(data_);
}

bool PartialRecord::dropRecord() const { return QFile::remove(record_) || !QFileInfo::exists(record_); }

bool PartialRecord::write(const QString& url, const Validator& validator) const {
    QSaveFile info(record_);
    const bool written = info.open(QIODevice::WriteOnly) &&
                         info.write(url.toUtf8() + "\n" + validator.text + "\n" +
                                    (validator.strong ? kStrong : kWeak) + "\n") >= 0 &&
                         info.commit();
    if (!written) qCInfo(lcUpdate).noquote() << "cannot write" << record_ << ":" << info.errorString();
    return written;
}

}  // namespace updater
