#include "DownloadControl.h"

#include <QDir>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>

#include "LogCategories.h"
#include "NetworkRules.h"
#include "PartialRecord.h"

#include <limits>

namespace updater {

namespace {

constexpr int kDefaultTransferTimeout = 30000;
// What the network layer may hold for the control before it stops reading the connection. Without a limit
// a fast sender fills memory with the whole file and the allocations cost more than the transfer itself.
constexpr qint64 kReplyBufferSize = 1024 * 1024;
// How much is read out of the answer and written to the file at a time.
constexpr qsizetype kChunkSize = 256 * 1024;

// Starts of the file from scratch one fetch may make by itself: a server that cannot answer the second
// either would be asked without end.
constexpr int kMaxRestarts = 1;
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
    restarts_ = 0;
    resumed_ = false;
    offset_ = 0;
    validator_.clear();
    const QUrl url(url_);
    emit downloadConnecting(url_);
    if (!url.isValid() || url.scheme().isEmpty()) {
        fail(kUnexplained, QStringLiteral("invalid address"));
        return;
    }
    if (resumable_) offset_ = PartialRecord(finalPath()).resumeOffset(url_, checked_, &validator_);
    startRequest(url);
}

QString DownloadControl::finalPath() const { return QDir(folder_).filePath(QUrl(url_).fileName()); }
void DownloadControl::dropPartial() { PartialRecord(finalPath()).drop(); }

void DownloadControl::restartWhole(const QString& why) {
    if (restarts_ >= kMaxRestarts) {
        fail(kHttpError, QStringLiteral("%1 after the file was started over").arg(why));
        return;
    }
    ++restarts_;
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
    if (status == 206 && offset_ == 0) {
        // Part of a file nobody asked a part of: asking again would bring the same.
        fail(kHttpError, QStringLiteral("HTTP 206 to a request for the whole file"));
        return;
    }
    if (status == 206) {
        // The rest of the partial download, and nothing else: "bytes <offset>-<last>/<size>".
        const QByteArray range = reply_->rawHeader("Content-Range").trimmed();
        const QByteArray expected = "bytes " + QByteArray::number(offset_) + "-";
        const qsizetype slash = range.indexOf('/');
        bool sized = false;
        const qint64 size = slash > 0 ? range.mid(slash + 1).toLongLong(&sized) : 0;
        if (!range.startsWith(expected) || !sized || size <= offset_) {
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
    if (offset_ == 0) return startPartial();
    keepPartial_ = true;
    file_ = std::make_unique<QFile>(PartialRecord(finalPath()).dataPath());
    // Unbuffered: what arrived is in the file at once, for the next attempt or run to go on from.
    return file_->open(QIODevice::Unbuffered | QIODevice::Append);
}

bool DownloadControl::startPartial() {
    // The old record goes before the old data is emptied: a cut in between leaves data no record vouches
    // for, which is fetched again, never continued with another file's rest.
    const PartialRecord partial(finalPath());
    keepPartial_ = false;
    if (!partial.dropRecord()) return false;
    file_ = std::make_unique<QFile>(partial.dataPath());
    if (!file_->open(QIODevice::Unbuffered | QIODevice::WriteOnly | QIODevice::Truncate) ||
        file_->size() != 0)
        return false;
    // Without a validator nothing could tell the rest of this file from another's, and a weak one only
    // with a check of the result: such a file is kept only until it is complete.
    const PartialRecord::Validator validator = PartialRecord::ValidatorOf(*reply_);
    if (validator.text.isEmpty() || !(validator.strong || checked_)) return true;
    keepPartial_ = partial.write(url_, validator);
    return true;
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
    // The partial download is complete: its record goes, and it takes the final name.
    if (!file_->flush()) return false;
    file_->close();
    file_.reset();
    const PartialRecord partial(finalPath());
    partial.dropRecord();
    QFile::remove(finalPath());
    return QFile::rename(partial.dataPath(), finalPath());
}

void DownloadControl::fail(qint32 code, const QString& reason) {
    cancelDownload();
    emit downloadFailed(code, reason);
}

}  // namespace updater
