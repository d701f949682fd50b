#include "DownloadControl.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>

#include "EntryRules.h"
#include "LogCategories.h"
#include "NetworkRules.h"

#include <limits>

namespace updater {

namespace {

constexpr int kDefaultTransferTimeout = 30000;
// What the network layer may hold for the control before it stops reading the connection. Without a limit
// a fast sender fills memory with the whole file and the allocations cost more than the transfer itself.
constexpr qint64 kReplyBufferSize = 1024 * 1024;
// How much is read out of the answer and written to the file at a time.
constexpr qsizetype kChunkSize = 256 * 1024;

int& TransferTimeoutOverride() {
    static int milliseconds = 0;
    return milliseconds;
}

}  // namespace

void DownloadControl::setTransferTimeoutForTesting(int milliseconds) {
    TransferTimeoutOverride() = milliseconds;
}

DownloadControl::DownloadControl(QWidget* parent)
    : QWidget(parent), network_(new QNetworkAccessManager(this)), bar_(new QProgressBar(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    bar_->setObjectName(QStringLiteral("dlProgress"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
}

DownloadControl::~DownloadControl() { cancelDownload(); }

bool DownloadControl::isDownloading() const { return !reply_.isNull(); }

void DownloadControl::startDownload() {
    cancelDownload();
    bar_->setRange(0, 100);
    bar_->setValue(0);
    redirects_ = 0;
    resumed_ = false;
    offset_ = 0;
    validator_.clear();
    const QUrl url(url_);
    emit downloadConnecting(url_);
    if (!url.isValid() || url.scheme().isEmpty()) {
        fail(kUnexplained, QStringLiteral("invalid address"));
        return;
    }
    if (resumable_) {
        // What an earlier fetch of this address left: its bytes and the validator it was sent with.
        QFile info(partialInfoPath());
        const QList<QByteArray> lines =
            info.open(QIODevice::ReadOnly) ? info.readAll().split('\n') : QList<QByteArray>();
        const qint64 size = QFileInfo(partialPath()).size();
        if (lines.size() >= 2 && lines[0] == url_.toUtf8() && !lines[1].isEmpty() && size > 0) {
            offset_ = size;
            validator_ = lines[1];
        }
    }
    startRequest(url);
}

QString DownloadControl::finalPath() const { return QDir(folder_).filePath(QUrl(url_).fileName()); }
QString DownloadControl::partialPath() const { return finalPath() + QLatin1String(kPartialSuffix); }
QString DownloadControl::partialInfoPath() const { return finalPath() + QLatin1String(kPartialInfoSuffix); }

void DownloadControl::dropPartial() {
    QFile::remove(partialPath());
    QFile::remove(partialInfoPath());
}

void DownloadControl::restartWhole(const QString& why) {
    qCInfo(lcUpdate).noquote() << "the rest of" << url_ << "cannot be asked for (" << why
                               << "): fetched whole";
    QNetworkReply* reply = reply_;
    reset();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    dropPartial();
    offset_ = 0;
    validator_.clear();
    startRequest(QUrl(url_));
}

void DownloadControl::startRequest(const QUrl& url) {
    QNetworkRequest request(url);
    prepareRequest(request);
    request.setTransferTimeout(TransferTimeoutOverride() > 0 ? TransferTimeoutOverride()
                                                             : kDefaultTransferTimeout);
    if (offset_ > 0) {
        // Only the rest, and only of the same file: a changed file comes whole (200).
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset_) + "-");
        request.setRawHeader("If-Range", validator_);
    }
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kReplyBufferSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &DownloadControl::onMetaDataChanged);
    connect(reply_, &QNetworkReply::readyRead, this, &DownloadControl::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &DownloadControl::onFinished);
}

void DownloadControl::cancelDownload() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reset();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DownloadControl::reset() {
    reply_ = nullptr;
    if (auto* whole = qobject_cast<QSaveFile*>(file_.get())) {
        whole->cancelWriting();
    } else if (file_) {
        // A partial download keeps what arrived, when a validator can ask for the rest.
        file_->close();
        if (!keepPartial_) dropPartial();
    }
    file_.reset();
    written_ = 0;
    encodingRefused_ = false;
    total_ = -1;
    progressStep_ = -1;
    started_ = false;
}

int DownloadControl::httpStatus() const {
    return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void DownloadControl::onMetaDataChanged() {
    const int status = httpStatus();
    if (offset_ > 0 && status == 416) {
        restartWhole(QStringLiteral("HTTP 416"));
        return;
    }
    if (status < 200 || status >= 300 || file_) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (status == 206) {
        // The rest of the partial download, and nothing else: "bytes <offset>-<last>/<size>".
        const QByteArray range = reply_->rawHeader("Content-Range").trimmed();
        const QByteArray expected = "bytes " + QByteArray::number(offset_) + "-";
        const qsizetype slash = range.indexOf('/');
        bool sized = false;
        const qint64 size = slash > 0 ? range.mid(slash + 1).toLongLong(&sized) : 0;
        if (offset_ == 0 || !range.startsWith(expected) || !sized || size <= offset_) {
            restartWhole(QStringLiteral("Content-Range \"%1\"").arg(QString::fromLatin1(range)));
            return;
        }
        total_ = size;
        resumed_ = true;
    } else {
        offset_ = 0;  // a whole answer: the file starts again
        if (length.isValid()) total_ = qMax<qint64>(length.toLongLong(), 0);
    }
    const qint64 announced = length.isValid() ? offset_ + length.toLongLong() : -1;
    if (sizeLimit_ >= 0 && announced > sizeLimit_) {
        fail(kHttpError,
             QStringLiteral("%1 bytes announced, at most %2 expected").arg(announced).arg(sizeLimit_));
        return;
    }
    // Bytes in an encoding nobody asked for are never written: they would spoil the partial download. The
    // answer fails when it ends (bodyIsComplete).
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (resumable_ && !encoding.isEmpty() && encoding != "identity") {
        encodingRefused_ = true;
        return;
    }
    if (!openOutput()) fail(kSaveError, QStringLiteral("cannot write %1").arg(finalPath()));
}

bool DownloadControl::openOutput() {
    if (QUrl(url_).fileName().isEmpty() || !QDir(folder_).exists()) return false;
    if (!resumable_) {
        // The file is written beside its final name and only replaces it when complete.
        file_ = std::make_unique<QSaveFile>(finalPath());
        return file_->open(QIODevice::WriteOnly);
    }
    if (offset_ == 0) {
        // A new partial download: its address and validator first, so that a cut leaves what resumes it.
        // A weak ETag cannot ask for a range; Last-Modified can.
        QByteArray validator = reply_->rawHeader("ETag").trimmed();
        if (validator.startsWith("W/")) validator.clear();
        if (validator.isEmpty()) validator = reply_->rawHeader("Last-Modified").trimmed();
        // Without one, nothing could tell the rest of this file from another's: it is not kept.
        keepPartial_ = !validator.isEmpty();
        QFile::remove(partialInfoPath());
        if (keepPartial_) {
            QSaveFile info(partialInfoPath());
            if (!info.open(QIODevice::WriteOnly) || info.write(url_.toUtf8() + "\n" + validator + "\n") < 0 ||
                !info.commit())
                return false;
        }
    } else {
        keepPartial_ = true;
    }
    file_ = std::make_unique<QFile>(partialPath());
    // Unbuffered: what arrived is in the file at once, for the next attempt or run to go on from.
    return file_->open(QIODevice::Unbuffered |
                       (offset_ > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
}

void DownloadControl::onReadyRead() {
    // A reply that the network layer ended itself (time-out, refused redirection) has nothing to read.
    if (!reply_ || !reply_->isOpen()) return;
    const int status = httpStatus();
    if (status < 200 || status >= 300) return;
    if (!file_ && !encodingRefused_) onMetaDataChanged();
    if (!reply_) return;
    if (encodingRefused_) {
        reply_->skip(reply_->bytesAvailable());
        return;
    }
    if (buffer_.size() != kChunkSize) buffer_.resize(kChunkSize);
    const qint64 before = written_;
    for (;;) {
        const qint64 count = reply_->read(buffer_.data(), buffer_.size());
        if (count <= 0) break;
        if (!started_) {
            started_ = true;
            emit downloadStarted();
            if (!reply_ || !file_) return;  // a handler cancelled
        }
        if (sizeLimit_ >= 0 && offset_ + written_ + count > sizeLimit_) {
            fail(kHttpError, QStringLiteral("more than the %1 bytes expected").arg(sizeLimit_));
            return;
        }
        if (file_->write(buffer_.constData(), count) != count) {
            fail(kSaveError, file_->errorString());
            return;
        }
        written_ += count;
    }
    if (written_ != before) reportProgress();
}

void DownloadControl::reportProgress() {
    if (total_ < 0) total_ = 0;
    if (total_ == 0) {
        bar_->setRange(0, 0);  // size unknown: a busy bar
        return;
    }
    const qint64 received = offset_ + written_;
    const double exact = qMin(1.0, static_cast<double>(received) / static_cast<double>(total_));
    // Report only when the half percentage changes: the bar's whole percentage and a percentage rounded
    // to the nearest whole number both change there and nowhere else.
    const int step = static_cast<int>(exact * 200.0);
    if (step == progressStep_) return;
    progressStep_ = step;
    float fraction = static_cast<float>(exact);
    bar_->setValue(static_cast<int>(fraction * 100.0f));
    const qint32 total32 = static_cast<qint32>(qMin<qint64>(total_, std::numeric_limits<qint32>::max()));
    emit downloadProgress(fraction, received, total32);
}

void DownloadControl::onFinished() {
    if (!reply_) return;
    onReadyRead();
    if (!reply_) return;
    const int status = httpStatus();
    if (status >= 300 && status < 400) {
        // Followed only within the server asked, and only so often.
        const auto target = allowedRedirectTarget(reply_);
        if (target && redirects_ < kMaxRedirects) {
            ++redirects_;
            QNetworkReply* reply = reply_;
            reset();
            reply->deleteLater();
            startRequest(*target);  // the file keeps the name of the address asked for
            return;
        }
        fail(kRedirected, reply_->header(QNetworkRequest::LocationHeader).toString());
        return;
    }
    if (status < 200 || status >= 400) {
        if (status >= 400) {
            fail(kHttpError, QStringLiteral("HTTP %1").arg(status));
        } else {
            fail(kUnexplained, reply_->errorString());
        }
        return;
    }
    // Finished alone proves nothing: a cut connection or an unasked-for encoding is a failure.
    if (!bodyIsComplete(reply_, written_)) {
        fail(kUnexplained, reply_->error() != QNetworkReply::NoError ? reply_->errorString()
                                                                     : QStringLiteral("incomplete answer"));
        return;
    }
    if (offset_ + written_ == 0) {
        fail(kNoBytes, QStringLiteral("empty answer"));
        return;
    }
    if (total_ > 0 && offset_ + written_ != total_) {
        fail(kUnexplained, QStringLiteral("%1 of %2 bytes").arg(offset_ + written_).arg(total_));
        return;
    }
    if (!commitOutput()) {
        const QString reason =
            file_ ? file_->errorString() : QStringLiteral("cannot complete %1").arg(finalPath());
        fail(kSaveError, reason);
        return;
    }
    const QString saved = finalPath();
    bar_->setValue(100);
    QNetworkReply* reply = reply_;
    reset();
    reply->deleteLater();
    emit downloadCompleted(saved);
}

bool DownloadControl::commitOutput() {
    if (auto* whole = qobject_cast<QSaveFile*>(file_.get())) {
        if (!whole->commit()) return false;
        file_.reset();
        return true;
    }
    // The partial download is complete: it takes the final name, and its info goes.
    if (!file_->flush()) return false;
    file_->close();
    file_.reset();
    QFile::remove(finalPath());
    if (!QFile::rename(partialPath(), finalPath())) return false;
    QFile::remove(partialInfoPath());
    return true;
}

void DownloadControl::fail(qint32 code, const QString& reason) {
    cancelDownload();
    emit downloadFailed(code, reason);
}

}  // namespace updater
