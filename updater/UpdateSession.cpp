#include "UpdateSession.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "DownloadControl.h"
#include "ExeVersion.h"
#include "InstallAccess.h"
#include "LogCategories.h"
#include "ProcessLookup.h"
#include "ProgramFolder.h"
#include "SignatureCheck.h"
#include "StagedUpdate.h"
#include "UpdateCheck.h"
#include "UpdateTarget.h"
#include "VersionList.h"

namespace updater {

namespace {

// How long a stopped client may take to go away before the files are touched.
constexpr int kClientGoneTimeout = 5000;
// The pause before the staging folder is made, and between two files.
constexpr int kStepPause = 100;
// How often the end of an elevated copy is looked for.
constexpr int kElevatedCopyPoll = 200;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

UpdateSession::UpdateSession(DownloadControl* download, FolderClaim claim, QObject* parent)
    : QObject(parent), download_(download), check_(new UpdateCheck(this)), claim_(claim) {
    connect(check_, &UpdateCheck::finished, this, &UpdateSession::onCheckFinished);
    connect(download_, &DownloadControl::downloadConnecting, this, [this] { emit connecting(); });
    connect(download_, &DownloadControl::downloadStarted, this, [this] { emit transferStarted(); });
    connect(download_, &DownloadControl::downloadProgress, this,
            [this](float& fraction, const QVariant&, qint32 total) { emit progressed(fraction, total); });
    connect(download_, &DownloadControl::downloadCompleted, this, &UpdateSession::onDownloadCompleted);
    connect(download_, &DownloadControl::downloadFailed, this, &UpdateSession::onDownloadFailed);
}

UpdateSession::~UpdateSession() {
    // The control stops first so that no file of the staging folder is still open when it is cleared.
    download_->cancelDownload();
    staged_.reset();
}

QString UpdateSession::latestVersion() const { return listLines_.empty() ? QString() : Q(listLines_[0]); }

bool UpdateSession::isChecking() const { return check_->isRunning(); }

void UpdateSession::startCheck() {
    const std::string installedVersion = GetExeVersion(velquist::ClientExePath());
    emit installedVersionRead(Q(installedVersion));
    listLines_.clear();
    manifest_.reset();
    updateOffered_ = false;
    check_->start(Q(PortalBase()), installedVersion);
}

void UpdateSession::onCheckFinished() {
    listLines_ = check_->listLines();
    manifest_ = check_->manifest();
    updateOffered_ = check_->updateOffered();
    emit checkFinished();
}

void UpdateSession::startDownload() {
    fileIndex_ = 1;
    // A list with an entry the updater refuses is refused whole, before anything is stopped or fetched.
    if (const auto refused = FirstRefusedEntry(listLines_, 1)) {
        stall(StopReason::UnsafeEntry, 0, Q(listLines_[*refused]));
        return;
    }
    // Without the instance mark another updater may be fetching into the staging folder right now.
    if (claim_ == FolderClaim::None) {
        qCInfo(lcUpdate) << "no update without the instance mark of the program folder";
        stall(StopReason::NoInstanceMark);
        return;
    }
    // Before anything is stopped: a program folder this user cannot write is left as it is.
    InstallAccessClaim access =
        ClaimInstallAccess(velquist::ProgramFolder(), QCoreApplication::applicationFilePath().toStdString(),
                           "--elevated-for " + std::to_string(platform::CurrentProcessId()),
                           ChannelIsAuthenticated(PortalBase(), manifest_.has_value()));
    switch (access.access) {
        case InstallAccess::Writable:
            break;
        case InstallAccess::ElevatedCopyStarted:
            sequence_ = Sequence::WaitingForElevatedCopy;
            elevatedCopy_ = std::move(access.elevatedCopy);
            emit handedToElevatedCopy();
            waitForElevatedCopy();
            return;
        case InstallAccess::PackageManaged:
            stall(StopReason::PackageManaged);
            return;
        case InstallAccess::NeedsAdministrator:
            stall(StopReason::NeedsAdministrator);
            return;
    }
    sequence_ = Sequence::Running;
    // Signed: the client keeps running until every file has arrived and proved to be the signed one.
    if (!manifest_) stopClient();
    QTimer::singleShot(kStepPause, this, &UpdateSession::beginStaging);
}

void UpdateSession::stopClient() {
    // Every client this user runs from this program folder is stopped and let go before its files are
    // touched; copies in other folders and other users' clients are none of this update's business.
    std::optional<std::vector<platform::ProcessHandle>> clients =
        velquist::FindProgramInFolder(velquist::ProgramFolder(), velquist::ClientExeName());
    if (!clients) {
        qCInfo(lcUpdate).noquote() << "the running clients of" << Q(velquist::ProgramFolder())
                                   << "cannot be listed";
        return;
    }
    for (platform::ProcessHandle& client : *clients) client.Terminate();
    for (platform::ProcessHandle& client : *clients) client.WaitGone(kClientGoneTimeout);
}

void UpdateSession::beginStaging() {
    if (sequence_ != Sequence::Running) return;
    staged_ = std::make_unique<StagedUpdate>(velquist::ProgramFolder());
    if (!staged_->Begin()) {
        stall(StopReason::Failed, DownloadControl::kSaveError);
        return;
    }
    if (fileIndex_ >= static_cast<int>(listLines_.size())) {
        finishSequence();  // the list names no file
        return;
    }
    fetchEntry(fileIndex_);
}

void UpdateSession::fetchEntry(int index) {
    const std::string& entry = listLines_[index];
    const StagedUpdate::Staged staged = staged_->Add(entry);
    switch (staged.status) {
        case StagedUpdate::Status::Skipped:
            advance();
            return;
        case StagedUpdate::Status::Unsafe:
            stall(StopReason::UnsafeEntry, 0, Q(entry));
            return;
        case StagedUpdate::Status::FolderUnavailable:
            emit fileRequested(Q(entry));
            stall(StopReason::Failed, DownloadControl::kSaveError);
            return;
        case StagedUpdate::Status::Ready:
            break;
    }
    QUrl address(channelFolder(Q(PortalBase())));
    // The entry is taken literally: "?", "#" and "%" in a file name are part of the path.
    address.setPath(address.path() + Q(entry), QUrl::DecodedMode);
    download_->setDownloadUrl(address.toString(QUrl::FullyEncoded));
    emit fileRequested(Q(entry));
    download_->setDownloadFolder(Q(staged.folder));
    // Signed: a file that grows past its signed size is stopped there.
    const ManifestEntry* expected = manifest_ ? manifest_->Find(entry) : nullptr;
    download_->setSizeLimit(expected ? static_cast<qint64>(expected->size) : -1);
    download_->startDownload();
}

void UpdateSession::advance() {
    if (sequence_ != Sequence::Running) return;
    if (fileIndex_ >= static_cast<int>(listLines_.size()) - 1) {
        finishSequence();
        return;
    }
    ++fileIndex_;
    fetchEntry(fileIndex_);
}

void UpdateSession::finishSequence() {
    // Every listed file has arrived: only now do they replace the installed ones.
    if (staged_ && manifest_) stopClient();
    if (!staged_ || !staged_->Commit()) {
        stall(StopReason::Failed, DownloadControl::kSaveError);
        return;
    }
    staged_.reset();
    sequence_ = Sequence::Finished;
    emit finished();
}

void UpdateSession::stall(StopReason reason, qint32 failureCode, const QString& entry) {
    sequence_ = Sequence::Stalled;
    download_->cancelDownload();
    if (staged_) staged_->Discard();
    staged_.reset();
    emit stopped(reason, failureCode, entry);
}

void UpdateSession::cancel() {
    download_->cancelDownload();
    if (sequence_ == Sequence::Running) stall(StopReason::Cancelled);
}

void UpdateSession::abandon() {
    if (sequence_ == Sequence::Running) stall(StopReason::Closed);
}

void UpdateSession::startClient() {
    // The client must not run with an administrator's rights: the updater the user started starts it.
    if (claim_ == FolderClaim::ElevatedCopy) return;
    if (!QProcess::startDetached(Q(velquist::ClientExePath()), {}, Q(velquist::ProgramFolder())))
        qCInfo(lcUpdate).noquote() << "the client" << Q(velquist::ClientExePath()) << "could not be started";
}

void UpdateSession::waitForElevatedCopy() {
    if (sequence_ != Sequence::WaitingForElevatedCopy) return;
    if (!elevatedCopy_.WaitGone(0)) {
        QTimer::singleShot(kElevatedCopyPoll, this, &UpdateSession::waitForElevatedCopy);
        return;
    }
    const std::optional<std::uint32_t> code = elevatedCopy_.ExitCode();
    const bool updated = code && *code == static_cast<std::uint32_t>(kElevatedCopyUpdated);
    if (!updated)
        qCInfo(lcUpdate) << "the elevated updater ended without an update, exit code"
                         << (code ? qint64(*code) : qint64(-1));
    elevatedCopy_ = {};
    sequence_ = updated ? Sequence::Finished : Sequence::Stalled;
    if (updated) startClient();
    emit elevatedCopyEnded(updated);
}

void UpdateSession::onDownloadCompleted(const QVariant& savedPath) {
    if (sequence_ != Sequence::Running) return;
    if (manifest_) {
        // Signed: the file must be the one signed before anything else is fetched or installed.
        const FileVerdict verdict =
            CheckStagedFile(*manifest_, listLines_[fileIndex_], savedPath.toString().toStdString());
        if (!verdict.accepted) {
            qCInfo(lcUpdate).noquote() << "downloaded file refused:" << Q(verdict.reason);
            stall(StopReason::Failed, DownloadControl::kHttpError);
            return;
        }
    }
    // The last file ends the sequence at once; the pause only comes between two files.
    if (fileIndex_ >= static_cast<int>(listLines_.size()) - 1) {
        finishSequence();
        return;
    }
    QTimer::singleShot(kStepPause, this, &UpdateSession::advance);
}

void UpdateSession::onDownloadFailed(qint32 code, const QVariant& reason) {
    if (sequence_ != Sequence::Running) return;
    // Signed: a file that grew past its signed size ends here too, before any check of its content.
    qCInfo(lcUpdate).noquote() << "download of" << Q(listLines_[fileIndex_]) << "failed with code" << code
                               << ":" << reason.toString();
    stall(StopReason::Failed, code);
}

}  // namespace updater
