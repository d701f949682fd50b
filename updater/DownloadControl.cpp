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

void DownloadControl::SetTransferTimeoutForTesting(int milliseconds) {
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

DownloadControl::~DownloadControl() { CancelDownload(); }

bool DownloadControl::IsDownloading() const { return !reply_.isNull(); }

void DownloadControl::StartDownload() {
    CancelDownload();
    bar_->setRange(0, 100);
    bar_->setValue(0);
    redirects_ = 0;
    const QUrl url(url_);
    emit DownloadConnecting(url_);
    if (!url.isValid() || url.scheme().isEmpty()) {
        Fail(kUnexplained, QStringLiteral("invalid address"));
        return;
    }
    StartRequest(url);
}

void DownloadControl::StartRequest(const QUrl& url) {
    QNetworkRequest request(url);
    PrepareRequest(request);
    request.setTransferTimeout(TransferTimeoutOverride() > 0 ? TransferTimeoutOverride()
                                                             : kDefaultTransferTimeout);
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kReplyBufferSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &DownloadControl::OnMetaDataChanged);
    connect(reply_, &QNetworkReply::readyRead, this, &DownloadControl::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &DownloadControl::OnFinished);
}

void DownloadControl::CancelDownload() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    Reset();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DownloadControl::Reset() {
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

int DownloadControl::HttpStatus() const {
    return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void DownloadControl::OnMetaDataChanged() {
    const int status = HttpStatus();
    if (status < 200 || status >= 300 || file_) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (sizeLimit_ >= 0 && length.isValid() && length.toLongLong() > sizeLimit_) {
        Fail(kHttpError, QStringLiteral("%1 bytes announced, at most %2 expected")
                             .arg(length.toLongLong())
                             .arg(sizeLimit_));
        return;
    }
    // A success: the file is written beside its final name and only replaces it when complete.
    const QString name = QUrl(url_).fileName();
    file_ = std::make_unique<QSaveFile>(QDir(folder_).filePath(name));
    if (name.isEmpty() || !QDir(folder_).exists() || !file_->open(QIODevice::WriteOnly)) {
        Fail(kSaveError, QStringLiteral("cannot write %1").arg(file_->fileName()));
    }
}

void DownloadControl::OnReadyRead() {
    // A reply that the network layer ended itself (time-out, refused redirection) has nothing to read.
    if (!reply_ || !reply_->isOpen()) return;
    const int status = HttpStatus();
    if (status < 200 || status >= 300) return;
    if (!file_) OnMetaDataChanged();
    if (!reply_) return;
    if (buffer_.size() != kChunkSize) buffer_.resize(kChunkSize);
    const qint64 before = written_;
    for (;;) {
        const qint64 count = reply_->read(buffer_.data(), buffer_.size());
        if (count <= 0) break;
        if (!started_) {
            started_ = true;
            emit DownloadStarted();
            if (!reply_ || !file_) return;  // a handler cancelled
        }
        if (sizeLimit_ >= 0 && written_ + count > sizeLimit_) {
            Fail(kHttpError, QStringLiteral("more than the %1 bytes expected").arg(sizeLimit_));
            return;
        }
        if (file_->write(buffer_.constData(), count) != count) {
            Fail(kSaveError, file_->errorString());
            return;
        }
        written_ += count;
    }
    if (written_ != before) ReportProgress();
}

void DownloadControl::ReportProgress() {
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
    emit DownloadProgress(fraction, written_, total32);
}

void DownloadControl::OnFinished() {
    if (!reply_) return;
    OnReadyRead();
    if (!reply_) return;
    const int status = HttpStatus();
    if (status >= 300 && status < 400) {
        // Followed only within the server asked, and only so often.
        const auto target = AllowedRedirectTarget(reply_);
        if (target && redirects_ < kMaxRedirects) {
            ++redirects_;
            QNetworkReply* reply = reply_;
            Reset();
            reply->deleteLater();
            StartRequest(*target);  // the file keeps the name of the address asked for
            return;
        }
        Fail(kRedirected, reply_->header(QNetworkRequest::LocationHeader).toString());
        return;
    }
    if (status < 200 || status >= 400) {
        if (status >= 400) {
            Fail(kHttpError, QStringLiteral("HTTP %1").arg(status));
        } else {
            Fail(kUnexplained, reply_->errorString());
        }
        return;
    }
    // Finished alone proves nothing: a cut connection or an unasked-for encoding is a failure.
    if (!BodyIsComplete(reply_, written_)) {
        Fail(kUnexplained, reply_->error() != QNetworkReply::NoError ? reply_->errorString()
                                                                     : QStringLiteral("incomplete answer"));
        return;
    }
    if (written_ == 0) {
        Fail(kNoBytes, QStringLiteral("empty answer"));
        return;
    }
    if (!file_->commit()) {
        const QString reason = file_->errorString();
        file_.reset();
        Fail(kSaveError, reason);
        return;
    }
    const QString saved = file_->fileName();
    file_.reset();
    bar_->setValue(100);
    QNetworkReply* reply = reply_;
    Reset();
    reply->deleteLater();
    emit DownloadCompleted(saved);
}

void DownloadControl::Fail(qint32 code, const QString& reason) {
    CancelDownload();
    emit DownloadFailed(code, reason);
}

}  // namespace updater
