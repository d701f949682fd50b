#include "UpdateSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <set>

#include "DownloadControl.h"
#include "EntryRules.h"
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

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The file an entry names, spelt as the channel's lists of files spell it.
std::string FileOf(std::string entry) {
    for (char& c : entry) {
        if (c == '\\') c = '/';
    }
    return NormalEntry(entry);
}

}  // namespace

void UpdateSession::setRetryPauseForTesting(int milliseconds) {
    EntryFetch::setRetryPauseForTesting(milliseconds);
}

UpdateSession::UpdateSession(DownloadControl* download, FolderClaim claim, QObject* parent)
    : QObject(parent),
      download_(download),
      check_(new UpdateCheck(this)),
      fetch_(new EntryFetch(download, this)),
      claim_(claim) {
    connect(check_, &UpdateCheck::finished, this, &UpdateSession::onCheckFinished);
    connect(check_, &UpdateCheck::savingsFetched, this, [this] {
        if (!check_->newerRelease().empty() && sequence_ == Sequence::Running) {
            qCInfo(lcUpdate).noquote()
                << "the channel has published version" << Q(check_->newerRelease()) << "since the check of"
                << Q(listLines_[0]) << ": nothing is installed";
            stall(StopReason::Failed, DownloadControl::kHttpError);
            return;
        }
        savingsManifest_ = check_->savingsManifest();
        patchIndex_ = check_->patchIndex();
        releaseFiles_ = check_->releaseFiles();
        if (releaseFiles_) {
            // Its files pass the list's rules, beside the list's own entries (one name in two letter cases
            // is one file on Windows): an index naming one the updater refuses is left aside whole.
            std::vector<std::string> lines = listLines_;
            for (const ManifestEntry& file : releaseFiles_->entries) lines.push_back(file.path);
            if (const auto refused = FirstRefusedEntry(lines, 1); refused && *refused >= listLines_.size()) {
                qCInfo(lcUpdate).noquote() << "the channel's file index is left aside: it names"
                                           << Q(lines[*refused]) << "which no list may name";
                releaseFiles_.reset();
            }
        }
        if (sequence_ == Sequence::Running) readInstalledFiles();
    });
    connect(download_, &DownloadControl::downloadConnecting, this, [this] { emit connecting(); });
    connect(download_, &DownloadControl::downloadStarted, this, [this] { emit transferStarted(); });
    connect(download_, &DownloadControl::downloadProgress, this,
            [this](float& fraction, const QVariant&, qint32 total) { emit progressed(fraction, total); });
    connect(fetch_, &EntryFetch::requested, this, &UpdateSession::fileRequested);
    connect(fetch_, &EntryFetch::ended, this, &UpdateSession::onEntryEnded);
}

UpdateSession::~UpdateSession() {
    // The control stops first so that no file of the staging folder is still open when it is cleared.
    fetch_->cancel();
    download_->cancelDownload();
    if (reader_) reader_->wait();
    delete fetch_;  // waits for a patch being applied into the staging folder
    fetch_ = nullptr;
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
    releaseFiles_.reset();
    updateOffered_ = false;
    check_->start(Q(PortalBase()), installedVersion);
}

void UpdateSession::onCheckFinished() {
    listLines_ = check_->listLines();
    manifest_ = check_->manifest();
    updateOffered_ = check_->updateOffered();
    releaseNotes_ = updateOffered_ ? check_->releaseNotes() : std::vector<ReleaseNote>{};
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
    // Before anything is stopped: a program folder this user cannot write is left as it is. An elevated copy
    // may run as another account (an administrator's name typed in), which sees none of this user's clients
    // as its own: this updater, which is the user, stops them before the copy gets to work.
    InstallAccessClaim access = ClaimInstallAccess(
        velquist::ProgramFolder(), QCoreApplication::applicationFilePath().toStdString(),
        "--elevated-for " + std::to_string(platform::CurrentProcessId()),
        ChannelIsAuthenticated(PortalBase(), manifest_.has_value()), [this] { stopClient(); });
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
    missingFiles_.clear();
    std::vector<std::string> entries;
    if (savingsManifest_) {
        for (const auto& entry : savingsManifest_->entries) entries.push_back(entry.path);
    }
    if (releaseFiles_) {
        for (const auto& file : releaseFiles_->entries) entries.push_back(file.path);
    }
    if (entries.empty()) {
        fetchEntry(fileIndex_);
        return;
    }
    // What arrives whole can be checked against the manifest by a later run: it stays if this one stops.
    staged_->KeepWholeDownloads();
    // The installed copies of the described files, read away from the window's thread: a program folder may
    // hold hundreds of megabytes.
    const std::string folder = velquist::ProgramFolder();
    const std::string files = staged_->StagingFolder() + "/files/";
    reader_ = QThread::create([entries, folder, files, installed = installed_, kept = keptDownloads_] {
        for (const auto& entry : entries) {
            if (installed->count(entry)) continue;
            if (const auto digest = DigestFile(folder + "/" + entry)) (*installed)[entry] = *digest;
            if (const auto digest = DigestFile(files + entry)) (*kept)[entry] = *digest;
        }
    });
    connect(reader_, &QThread::finished, this, [this] {
        reader_->deleteLater();
        reader_ = nullptr;
        if (sequence_ == Sequence::Running) onInstalledFilesRead();
    });
    reader_->start();
}

void UpdateSession::onInstalledFilesRead() {
    if (releaseFiles_) {
        // The list's entries are obtained as the list names them; the rest of the release only where the
        // installed copy is not the release's.
        std::set<std::string> listed;
        for (std::size_t i = 1; i < listLines_.size(); ++i) listed.insert(FileOf(listLines_[i]));
        for (const ManifestEntry& file : releaseFiles_->entries) {
            if (listed.count(FileOf(file.path))) continue;
            const auto installed = installed_->find(file.path);
            if (installed != installed_->end() && installed->second.size == file.size &&
                installed->second.sha256 == file.sha256)
                continue;
            missingFiles_.push_back(&file);
        }
        if (!missingFiles_.empty())
            qCInfo(lcUpdate) << missingFiles_.size()
                             << "files of the release the list does not name differ from the installed ones";
    }
    fetchEntry(fileIndex_);
}

int UpdateSession::entryCount() const { return static_cast<int>(listLines_.size() + missingFiles_.size()); }

void UpdateSession::fetchEntry(int index) {
    EntryFetch::Plan plan;
    if (index < static_cast<int>(listLines_.size())) {
        plan.entry = listLines_[index];
        if (const ManifestEntry* described = savingsManifest_ ? savingsManifest_->Find(plan.entry) : nullptr)
            plan.described = *described;
        plan.signedDescription = manifest_.has_value();
    } else {
        const ManifestEntry& file = *missingFiles_[static_cast<std::size_t>(index) - listLines_.size()];
        plan.entry = file.path;
        plan.described = file;
        plan.signedDescription = !UpdatePublicKey().empty();
    }
    if (plan.described) {
        if (const auto installed = installed_->find(plan.described->path); installed != installed_->end())
            plan.installed = installed->second;
        if (const auto kept = keptDownloads_->find(plan.described->path); kept != keptDownloads_->end())
            plan.kept = kept->second;
    }
    plan.patches = patchIndex_ ? &*patchIndex_ : nullptr;
    fetch_->start(plan, staged_.get());
}

void UpdateSession::advance() {
    if (sequence_ != Sequence::Running) return;
    if (fileIndex_ >= entryCount() - 1) {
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
    fetch_->cancel();
    download_->cancelDownload();
    if (staged_) staged_->Discard();
    staged_.reset();
    emit stopped(reason, failureCode, entry);
}

void UpdateSession::cancel() {
    fetch_->cancel();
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

void UpdateSession::fileDone() {
    // The last file ends the sequence at once; the pause only comes between two files.
    if (fileIndex_ >= entryCount() - 1) {
        finishSequence();
        return;
    }
    QTimer::singleShot(kStepPause, this, &UpdateSession::advance);
}

void UpdateSession::onEntryEnded(EntryFetch::Outcome outcome, qint32 failureCode) {
    if (sequence_ != Sequence::Running) return;
    switch (outcome) {
        case EntryFetch::Outcome::Obtained:
            fileDone();
            return;
        case EntryFetch::Outcome::Skipped:
            advance();
            return;
        case EntryFetch::Outcome::Unsafe:
            stall(StopReason::UnsafeEntry, 0,
                  fileIndex_ < static_cast<int>(listLines_.size()) ? Q(listLines_[fileIndex_]) : QString());
            return;
        case EntryFetch::Outcome::Failed:
            stall(StopReason::Failed, failureCode);
            return;
    }
}

}  // namespace updater
