#include "DownloadControl.h"

#include <QDir>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>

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
    const QUrl url(url_);
    emit downloadConnecting(url_);
    if (!url.isValid() || url.scheme().isEmpty()) {
        fail(kUnexplained, QStringLiteral("invalid address"));
        return;
    }
    startRequest(url);
}

void DownloadControl::startRequest(const QUrl& url) {
    QNetworkRequest request(url);
    prepareRequest(request);
    request.setTransferTimeout(TransferTimeoutOverride() > 0 ? TransferTimeoutOverride()
                                                             : kDefaultTransferTimeout);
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
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    written_ = 0;
    total_ = -1;
    progressStep_ = -1;
    started_ = false;
}

int DownloadControl::httpStatus() const {
    return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void DownloadControl::onMetaDataChanged() {
    const int status = httpStatus();
    if (status < 200 || status >= 300 || file_) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (sizeLimit_ >= 0 && length.isValid() && length.toLongLong() > sizeLimit_) {
        fail(kHttpError, QStringLiteral("%1 bytes announced, at most %2 expected")
                             .arg(length.toLongLong())
                             .arg(sizeLimit_));
        return;
    }
    // A success: the file is written beside its final name and only replaces it when complete.
    const QString name = QUrl(url_).fileName();
    file_ = std::make_unique<QSaveFile>(QDir(folder_).filePath(name));
    if (name.isEmpty() || !QDir(folder_).exists() || !file_->open(QIODevice::WriteOnly)) {
        fail(kSaveError, QStringLiteral("cannot write %1").arg(file_->fileName()));
    }
}

void DownloadControl::onReadyRead() {
    // A reply that the network layer ended itself (time-out, refused redirection) has nothing to read.
    if (!reply_ || !reply_->isOpen()) return;
    const int status = httpStatus();
    if (status < 200 || status >= 300) return;
    if (!file_) onMetaDataChanged();
    if (!reply_) return;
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
        if (sizeLimit_ >= 0 && written_ + count > sizeLimit_) {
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
    if (total_ < 0) {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        total_ = length.isValid() ? qMax<qint64>(length.toLongLong(), 0) : 0;
        if (total_ == 0) bar_->setRange(0, 0);  // size unknown: a busy bar
    }
    if (total_ == 0) return;
    const double exact = qMin(1.0, static_cast<double>(written_) / static_cast<double>(total_));
    // Report only when the half percentage changes: the bar's whole percentage and a percentage rounded
    // to the nearest whole number both change there and nowhere else.
    const int step = static_cast<int>(exact * 200.0);
    if (step == progressStep_) return;
    progressStep_ = step;
    float fraction = static_cast<float>(exact);
    bar_->setValue(static_cast<int>(fraction * 100.0f));
    const qint32 total32 = static_cast<qint32>(qMin<qint64>(total_, std::numeric_limits<qint32>::max()));
    emit downloadProgress(fraction, written_, total32);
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
    if (written_ == 0) {
        fail(kNoBytes, QStringLiteral("empty answer"));
        return;
    }
    if (!file_->commit()) {
        const QString reason = file_->errorString();
        file_.reset();
        fail(kSaveError, reason);
        return;
    }
    const QString saved = file_->fileName();
    file_.reset();
    bar_->setValue(100);
    QNetworkReply* reply = reply_;
    reset();
    reply->deleteLater();
    emit downloadCompleted(saved);
}

void DownloadControl::fail(qint32 code, const QString& reason) {
    cancelDownload();
    emit downloadFailed(code, reason);
}

}  // namespace updater
