#include "EntryFetch.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "BinaryPatch.h"
#include "DownloadControl.h"
#include "LogCategories.h"
#include "ProgramFolder.h"
#include "StagedUpdate.h"
#include "UpdateCheck.h"
#include "UpdateTarget.h"

namespace updater {

namespace {

int& RetryPause() {
    static int milliseconds = 1000;
    return milliseconds;
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

QString ChannelAddress(const std::string& path) {
    QUrl address(channelFolder(Q(PortalBase())));
    // The entry is taken literally: "?", "#" and "%" in a file name are part of the path.
    address.setPath(address.path() + Q(path), QUrl::DecodedMode);
    return address.toString(QUrl::FullyEncoded);
}

std::optional<QByteArray> ReadAllOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::string_view View(const QByteArray& bytes) { return std::string_view(bytes.constData(), bytes.size()); }

bool Matches(const std::optional<FileDigest>& digest, const ManifestEntry& described) {
    return digest && digest->size == described.size && digest->sha256 == described.sha256;
}

// Makes the described file of the installed one and a fetched patch; "" when it is saved as `out`, else why
// not. Runs away from the window's thread: it reads and makes whole files.
std::string ApplyFetchedPatch(const QString& patchFile, const PatchEntry& patch, const QString& installedFile,
                              const ManifestEntry& described, const QString& out) {
    const std::optional<QByteArray> bytes = ReadAllOf(patchFile);
    QFile::remove(patchFile);
    if (!bytes || static_cast<std::uint64_t>(bytes->size()) != patch.size ||
        Sha256Hex(View(*bytes)) != patch.sha256)
        return "it is not the patch the index names";
    // The installed file is read again: it must still be the patch's source.
    const std::optional<QByteArray> source = ReadAllOf(installedFile);
    if (!source || Sha256Hex(View(*source)) != patch.source) return "the installed file changed";
    std::string error;
    const std::optional<std::string> made = ApplyPatch(View(*source), View(*bytes), described.size, &error);
    if (!made) return error;
    if (Sha256Hex(*made) != described.sha256) return "it makes another file than the manifest names";
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(made->data(), static_cast<qint64>(made->size())) != static_cast<qint64>(made->size()) ||
        !file.commit())
        return "it cannot be saved";
    return {};
}

}  // namespace

void EntryFetch::setRetryPauseForTesting(int milliseconds) { RetryPause() = milliseconds; }

EntryFetch::EntryFetch(DownloadControl* download, QObject* parent) : QObject(parent), download_(download) {
    connect(download_, &DownloadControl::downloadCompleted, this, &EntryFetch::onDownloadCompleted);
    connect(download_, &DownloadControl::downloadFailed, this, &EntryFetch::onDownloadFailed);
}

EntryFetch::~EntryFetch() {
    // A patch being applied writes into the staging folder: it ends before its owner clears that.
    if (applier_) applier_->wait();
}

void EntryFetch::start(const Plan& plan, StagedUpdate* staged) {
    ++generation_;
    plan_ = plan;
    staged_ = staged;
    retries_ = 0;
    refetches_ = 0;
    const QString entry = Q(plan_.entry);
    const ManifestEntry* described = plan_.described ? &*plan_.described : nullptr;
    if (described && Matches(plan_.installed, *described)) {
        // Installed already as described: nothing to fetch, nothing to replace.
        qCDebug(lcUpdate).noquote() << entry << "is installed as listed: not fetched";
        emit requested(entry);
        state_ = State::Whole;
        const int generation = generation_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation_ == generation && state_ != State::Idle) finish(Outcome::Skipped);
        });
        return;
    }
    const StagedUpdate::Staged place = staged_->Add(plan_.entry);
    switch (place.status) {
        case StagedUpdate::Status::Skipped:
            emit ended(Outcome::Skipped, 0);
            return;
        case StagedUpdate::Status::Unsafe:
            emit ended(Outcome::Unsafe, 0);
            return;
        case StagedUpdate::Status::FolderUnavailable:
            emit requested(entry);
            emit ended(Outcome::Failed, DownloadControl::kSaveError);
            return;
        case StagedUpdate::Status::Ready:
            break;
    }
    stagedFolder_ = Q(place.folder);
    savedName_ = QUrl(ChannelAddress(plan_.entry)).fileName();
    emit requested(entry);
    // Fetched whole by an earlier run of this release that ended before its commit (cancelled, failed or
    // killed): it counts only as the file described.
    if (described && Matches(plan_.kept, *described)) {
        qCDebug(lcUpdate).noquote() << entry << "was fetched by an earlier run: not fetched again";
        state_ = State::Whole;
        const int generation = generation_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation_ == generation && state_ != State::Idle) finish(Outcome::Obtained);
        });
        return;
    }
    const PatchEntry* patch = described && plan_.installed && plan_.patches
                                  ? plan_.patches->Find(plan_.installed->sha256, described->sha256)
                                  : nullptr;
    // A patch is worth it only when smaller than the file, and only within what a patch may make.
    if (patch && patch->size < described->size && described->size <= kMaxPatchedFileSize &&
        plan_.installed->size <= kMaxPatchedFileSize) {
        fetchPatch(*patch);
    } else {
        fetchWhole(false);
    }
}

void EntryFetch::cancel() {
    ++generation_;
    if (state_ == State::Whole || state_ == State::Patch) download_->cancelDownload();
    state_ = State::Idle;
}

void EntryFetch::fetchWhole(bool fromScratch) {
    state_ = State::Whole;
    download_->setDownloadUrl(ChannelAddress(plan_.entry));
    download_->setDownloadFolder(stagedFolder_);
    download_->setResumable(true);
    // What is described is checked once it is whole, so a cut may be resumed on any validator.
    download_->setResultWillBeChecked(plan_.described.has_value());
    if (fromScratch) download_->dropPartial();
    // Signed: a file that grows past its signed size is stopped there.
    download_->setSizeLimit(
        plan_.described && plan_.signedDescription ? static_cast<qint64>(plan_.described->size) : -1);
    download_->startDownload();
}

void EntryFetch::fetchPatch(const PatchEntry& patch) {
    state_ = State::Patch;
    patch_ = patch;
    const QString folder = Q(staged_->StagingFolder()) + QStringLiteral("/patches");
    QDir().mkpath(folder);
    download_->setDownloadUrl(ChannelAddress(PatchPath(patch)));
    download_->setDownloadFolder(folder);
    download_->setResumable(false);
    download_->setResultWillBeChecked(false);
    download_->setSizeLimit(static_cast<qint64>(patch.size));
    download_->startDownload();
}

void EntryFetch::applyPatch(const QString& patchFile) {
    state_ = State::Applying;
    const int generation = generation_;
    const PatchEntry patch = patch_;
    const ManifestEntry described = *plan_.described;
    const QString installed = Q(velquist::ProgramFolder() + "/" + plan_.entry);
    const QString out = QDir(stagedFolder_).filePath(savedName_);
    auto verdict = std::make_shared<std::string>();
    applier_ =
        QThread::create([=] { *verdict = ApplyFetchedPatch(patchFile, patch, installed, described, out); });
    connect(applier_, &QThread::finished, this, [this, generation, verdict] {
        applier_->deleteLater();
        applier_ = nullptr;
        if (generation_ != generation || state_ != State::Applying) return;
        if (verdict->empty()) {
            finish(Outcome::Obtained);
            return;
        }
        qCInfo(lcUpdate).noquote() << "the patch of" << Q(plan_.entry) << "is not used:" << Q(*verdict)
                                   << "- fetched whole";
        fetchWhole(false);
    });
    applier_->start();
}

void EntryFetch::onDownloadCompleted(const QVariant& savedPath) {
    if (state_ == State::Patch) {
        applyPatch(savedPath.toString());
    } else if (state_ == State::Whole) {
        onWholeArrived(savedPath.toString());
    }
}

void EntryFetch::onWholeArrived(const QString& savedPath) {
    // Without a description a file is taken as it comes, as it always was.
    if (!plan_.described) {
        finish(Outcome::Obtained);
        return;
    }
    const ReleaseManifest one{{}, {*plan_.described}};
    const FileVerdict verdict = CheckStagedFile(one, plan_.entry, savedPath.toStdString());
    if (verdict.accepted) {
        finish(Outcome::Obtained);
        return;
    }
    QFile::remove(savedPath);  // never kept for a later run
    if (refetches_ < kRefetches) {
        ++refetches_;
        qCInfo(lcUpdate).noquote() << "downloaded file refused:" << Q(verdict.reason)
                                   << "- fetched whole again";
        fetchWhole(true);
        return;
    }
    qCInfo(lcUpdate).noquote() << "downloaded file refused:" << Q(verdict.reason);
    finish(Outcome::Failed, DownloadControl::kHttpError);
}

void EntryFetch::onDownloadFailed(qint32 code, const QVariant& reason) {
    const QString entry = Q(plan_.entry);
    if (state_ == State::Patch) {
        qCInfo(lcUpdate).noquote() << "the patch of" << entry << "could not be fetched (code" << code << ":"
                                   << reason.toString() << ") - fetched whole";
        fetchWhole(false);
        return;
    }
    if (state_ != State::Whole) return;
    // On the way: tried again after a pause, asking for the rest of what arrived.
    if (code == DownloadControl::kUnexplained && retries_ < kRetries) {
        const int pause = RetryPause() << retries_;
        ++retries_;
        qCInfo(lcUpdate).noquote() << "download of" << entry << "failed:" << reason.toString() << "- try"
                                   << retries_ << "of" << kRetries << "in" << pause << "ms";
        const int generation = generation_;
        QTimer::singleShot(pause, this, [this, generation] {
            if (generation_ == generation && state_ == State::Whole && !download_->isDownloading())
                download_->startDownload();
        });
        return;
    }
    // Signed: a file that grew past its signed size ends here too, before any check of its content.
    qCInfo(lcUpdate).noquote() << "download of" << entry << "failed with code" << code << ":"
                               << reason.toString();
    finish(Outcome::Failed, code);
}

void EntryFetch::finish(Outcome outcome, qint32 failureCode) {
    state_ = State::Idle;
    emit ended(outcome, failureCode);
}

}  // namespace updater
