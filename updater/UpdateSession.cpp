#include "UpdateSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "BinaryPatch.h"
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
#include "platform/paths.h"

namespace updater {

namespace {

// How long a stopped client may take to go away before the files are touched.
constexpr int kClientGoneTimeout = 5000;
// The pause before the staging folder is made, and between two files.
constexpr int kStepPause = 100;
// How often the end of an elevated copy is looked for.
constexpr int kElevatedCopyPoll = 200;
// A download that fails on the way (cut, timed out, no connection) is tried again this often, after 1, 2
// and 4 seconds, each time asking for the rest of what arrived.
constexpr int kRetries = 3;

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

}  // namespace

void UpdateSession::setRetryPauseForTesting(int milliseconds) { RetryPause() = milliseconds; }

UpdateSession::UpdateSession(DownloadControl* download, FolderClaim claim, QObject* parent)
    : QObject(parent), download_(download), check_(new UpdateCheck(this)), claim_(claim) {
    connect(check_, &UpdateCheck::finished, this, &UpdateSession::onCheckFinished);
    connect(check_, &UpdateCheck::savingsFetched, this, [this] {
        savingsManifest_ = check_->savingsManifest();
        patchIndex_ = check_->patchIndex();
        if (sequence_ == Sequence::Running) readInstalledFiles();
    });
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
    if (reader_) reader_->wait();
    staged_.reset();
}

QString UpdateSession::latestVersion() const { return listLines_.empty() ? QString() : Q(listLines_[0]); }

// (The check's requests for what saves downloads belong to the download sequence.)
bool UpdateSession::isChecking() const { return check_->isRunning() && sequence_ != Sequence::Running; }

void UpdateSession::startCheck() {
    const std::string installedVersion = GetExeVersion(velquist::ClientExePath());
    emit installedVersionRead(Q(installedVersion));
    listLines_.clear();
    manifest_.reset();
    savingsManifest_.reset();
    patchIndex_.reset();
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
    if (!staged_->Begin(listLines_[0])) {
        stall(StopReason::Failed, DownloadControl::kSaveError);
        return;
    }
    if (fileIndex_ >= static_cast<int>(listLines_.size())) {
        finishSequence();  // the list names no file
        return;
    }
    // What saves downloads comes first, then the installed files are read against it.
    if (!check_->fetchSavings()) readInstalledFiles();
}

void UpdateSession::readInstalledFiles() {
    installed_ = std::make_shared<std::map<std::string, FileDigest>>();
    keptDownloads_ = std::make_shared<std::map<std::string, FileDigest>>();
    if (!savingsManifest_) {
        fetchEntry(fileIndex_);
        return;
    }
    // What arrives whole can be checked against the manifest by a later run: it stays if this one stops.
    staged_->KeepWholeDownloads();
    // The installed copies of the listed files, read away from the window's thread: a program folder may
    // hold hundreds of megabytes.
    std::vector<std::string> entries;
    for (const auto& entry : savingsManifest_->entries) entries.push_back(entry.path);
    const std::string folder = velquist::ProgramFolder();
    const std::string files = staged_->StagingFolder() + "/files/";
    reader_ = QThread::create([entries, folder, files, installed = installed_, kept = keptDownloads_] {
        for (const auto& entry : entries) {
            if (const auto digest = DigestFile(folder + "/" + entry)) (*installed)[entry] = *digest;
            if (const auto digest = DigestFile(files + entry)) (*kept)[entry] = *digest;
        }
    });
    connect(reader_, &QThread::finished, this, [this] {
        reader_->deleteLater();
        reader_ = nullptr;
        if (sequence_ == Sequence::Running) fetchEntry(fileIndex_);
    });
    reader_->start();
}

void UpdateSession::fetchEntry(int index) {
    const std::string& entry = listLines_[index];
    const ManifestEntry* expected = savingsManifest_ ? savingsManifest_->Find(entry) : nullptr;
    const auto installed = expected ? installed_->find(entry) : installed_->end();
    const bool haveInstalled = installed != installed_->end();
    if (haveInstalled && installed->second.size == expected->size &&
        installed->second.sha256 == expected->sha256) {
        // Installed already as listed: nothing to fetch, nothing to replace.
        qCDebug(lcUpdate).noquote() << Q(entry) << "is installed as listed: not fetched";
        emit fileRequested(Q(entry));
        QTimer::singleShot(0, this, &UpdateSession::advance);
        return;
    }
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
    stagedFolder_ = Q(staged.folder);
    attempt_ = 0;
    refetched_ = false;
    emit fileRequested(Q(entry));
    // Fetched whole by an earlier run of this release that ended before its commit (cancelled, failed or
    // killed): it counts only as the file the manifest describes.
    const auto kept = expected ? keptDownloads_->find(entry) : keptDownloads_->end();
    if (kept != keptDownloads_->end() && kept->second.size == expected->size &&
        kept->second.sha256 == expected->sha256) {
        qCDebug(lcUpdate).noquote() << Q(entry) << "was fetched by an earlier run: not fetched again";
        QTimer::singleShot(0, this, &UpdateSession::fileDone);
        return;
    }
    const PatchEntry* patch = haveInstalled && patchIndex_
                                  ? patchIndex_->Find(installed->second.sha256, expected->sha256)
                                  : nullptr;
    // A patch is worth it only when smaller than the file, and only within what a patch may make.
    if (patch && patch->size < expected->size && expected->size <= kMaxPatchedFileSize &&
        installed->second.size <= kMaxPatchedFileSize) {
        fetchPatch(*patch);
    } else {
        fetchWhole();
    }
}

void UpdateSession::fetchWhole() {
    const std::string& entry = listLines_[fileIndex_];
    fetch_ = Fetch::Whole;
    download_->setDownloadUrl(ChannelAddress(entry));
    download_->setDownloadFolder(stagedFolder_);
    download_->setResumable(true);
    // Signed: a file that grows past its signed size is stopped there.
    const ManifestEntry* expected = manifest_ ? manifest_->Find(entry) : nullptr;
    download_->setSizeLimit(expected ? static_cast<qint64>(expected->size) : -1);
    download_->startDownload();
}

void UpdateSession::fetchPatch(const PatchEntry& patch) {
    fetch_ = Fetch::Patch;
    patch_ = patch;
    const QString folder = Q(staged_->StagingFolder()) + QStringLiteral("/patches");
    QDir().mkpath(folder);
    download_->setDownloadUrl(ChannelAddress(PatchPath(patch)));
    download_->setDownloadFolder(folder);
    download_->setResumable(false);
    download_->setSizeLimit(static_cast<qint64>(patch.size));
    download_->startDownload();
}

bool UpdateSession::applyPatch(const QString& patchFile) {
    const std::string& entry = listLines_[fileIndex_];
    const ManifestEntry* expected = savingsManifest_->Find(entry);
    const auto refused = [&entry](const std::string& why) {
        qCInfo(lcUpdate).noquote() << "the patch of" << Q(entry) << "is not used:" << Q(why)
                                   << "- fetched whole";
        return false;
    };
    const std::optional<QByteArray> patch = ReadAllOf(patchFile);
    QFile::remove(patchFile);
    if (!patch || static_cast<std::uint64_t>(patch->size()) != patch_.size ||
        Sha256Hex(View(*patch)) != patch_.sha256)
        return refused("it is not the patch the index names");
    // The installed file is read again: it must still be the patch's source.
    const std::optional<QByteArray> source = ReadAllOf(Q(velquist::ProgramFolder() + "/" + entry));
    if (!source || Sha256Hex(View(*source)) != patch_.source) return refused("the installed file changed");
    std::string error;
    const std::optional<std::string> made = ApplyPatch(View(*source), View(*patch), expected->size, &error);
    if (!made) return refused(error);
    if (Sha256Hex(*made) != expected->sha256) return refused("it makes another file than the manifest names");
    QSaveFile out(QDir(stagedFolder_).filePath(QUrl(ChannelAddress(entry)).fileName()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(made->data(), static_cast<qint64>(made->size())) != static_cast<qint64>(made->size()) ||
        !out.commit())
        return refused("it cannot be saved");
    return true;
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
    // A program folder past MAX_PATH is started from by its short form (Windows).
    const std::string client = platform::StartablePath(velquist::ClientExePath());
    const std::string folder = platform::StartablePath(velquist::ProgramFolder());
    if (client.empty() || folder.empty()) {
        qCInfo(lcUpdate).noquote() << "the client" << Q(velquist::ClientExePath())
                                   << "has no short form to be started by:" << Q(platform::LastErrorText());
    } else if (!QProcess::startDetached(Q(client), {}, Q(folder))) {
        qCInfo(lcUpdate).noquote() << "the client" << Q(velquist::ClientExePath()) << "could not be started";
    }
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
    if (fetch_ == Fetch::Patch) {
        if (!applyPatch(savedPath.toString())) {
            fetchWhole();
            return;
        }
        fileDone();
        return;
    }
    if (!acceptDownloaded(savedPath.toString())) return;
    fileDone();
}

bool UpdateSession::acceptDownloaded(const QString& savedPath) {
    const std::string& entry = listLines_[fileIndex_];
    const ManifestEntry* described = savingsManifest_ ? savingsManifest_->Find(entry) : nullptr;
    // A file put together from more than one answer must be the one described; if not, it is fetched whole
    // once more. Without a key, a file fetched whole in one answer is taken as it comes, as it always was.
    if (described && (manifest_ || download_->lastFetchResumed()) && !refetched_) {
        const FileVerdict verdict = CheckStagedFile(*savingsManifest_, entry, savedPath.toStdString());
        if (!verdict.accepted && download_->lastFetchResumed()) {
            qCInfo(lcUpdate).noquote()
                << "the resumed download is refused:" << Q(verdict.reason) << "- fetched whole again";
            QFile::remove(savedPath);
            refetched_ = true;
            fetchWhole();
            return false;
        }
    }
    if (manifest_) {
        // Signed: the file must be the one signed before anything else is fetched or installed.
        const FileVerdict verdict = CheckStagedFile(*manifest_, entry, savedPath.toStdString());
        if (!verdict.accepted) {
            qCInfo(lcUpdate).noquote() << "downloaded file refused:" << Q(verdict.reason);
            QFile::remove(savedPath);  // never kept for a later run
            stall(StopReason::Failed, DownloadControl::kHttpError);
            return false;
        }
    }
    return true;
}

void UpdateSession::fileDone() {
    // The last file ends the sequence at once; the pause only comes between two files.
    if (fileIndex_ >= static_cast<int>(listLines_.size()) - 1) {
        finishSequence();
        return;
    }
    QTimer::singleShot(kStepPause, this, &UpdateSession::advance);
}

void UpdateSession::onDownloadFailed(qint32 code, const QVariant& reason) {
    if (sequence_ != Sequence::Running) return;
    const QString entry = Q(listLines_[fileIndex_]);
    if (fetch_ == Fetch::Patch) {
        qCInfo(lcUpdate).noquote() << "the patch of" << entry << "could not be fetched (code" << code << ":"
                                   << reason.toString() << ") - fetched whole";
        fetchWhole();
        return;
    }
    // On the way: tried again after a pause, asking for the rest of what arrived.
    if (code == DownloadControl::kUnexplained && attempt_ < kRetries) {
        const int pause = RetryPause() << attempt_;
        ++attempt_;
        qCInfo(lcUpdate).noquote() << "download of" << entry << "failed:" << reason.toString() << "- try"
                                   << attempt_ << "of" << kRetries << "in" << pause << "ms";
        const int index = fileIndex_;
        QTimer::singleShot(pause, this, [this, index] {
            if (sequence_ == Sequence::Running && fileIndex_ == index && !download_->isDownloading())
                download_->startDownload();
        });
        return;
    }
    // Signed: a file that grew past its signed size ends here too, before any check of its content.
    qCInfo(lcUpdate).noquote() << "download of" << entry << "failed with code" << code << ":"
                               << reason.toString();
    stall(StopReason::Failed, code);
}

}  // namespace updater
