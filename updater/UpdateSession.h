#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

#include "EntryFetch.h"
#include "PatchIndex.h"
#include "ReleaseManifest.h"
#include "ReleaseNotes.h"
#include "SignatureCheck.h"
#include "platform/process.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace updater {

class DownloadControl;
class StagedUpdate;
class UpdateCheck;

// What this run of the updater may do to the program folder.
enum class FolderClaim {
    Owner,         // the folder's only updater: recovers, updates and starts the client at the end
    ElevatedCopy,  // started as an administrator by the folder's updater, which waits for it and alone
                   // starts the client; this one starts no program
    None,          // no instance mark could be made: another updater may be at work, so nothing is touched
};

// The exit codes of an elevated copy, which the updater that started it reads.
inline constexpr int kElevatedCopyUpdated = 20;
inline constexpr int kElevatedCopyNotUpdated = 21;

// The steps of one update, without a window: the version check (the version list and, with an update key
// built in, its signed manifest), then the download sequence: stop the client, stage, fetch each listed
// file, commit, and at the end start the client again. Every step is asynchronous and reports by signal;
// the wizard shows what it reports.
class UpdateSession : public QObject {
    Q_OBJECT

public:
    // Why the download sequence stopped before its end.
    enum class StopReason {
        Cancelled,    // Close was pressed
        Closed,       // the window is going: nothing more is shown
        UnsafeEntry,  // an entry would leave the program folder
        Failed,       // a file could not be fetched, checked or saved (failureCode says which)
        // Nothing was stopped: this user may not replace the program's files.
        PackageManaged,      // a system install, which the package manager updates (Linux)
        NeedsAdministrator,  // the administrator's rights were declined, could not be asked for, or would
                             // install what an unauthenticated channel served (Windows)
        NoInstanceMark,      // another updater of the folder may be at work: nothing is touched
    };
    Q_ENUM(StopReason)

    // The session drives the download control it is given; the control outlives it.
    UpdateSession(DownloadControl* download, FolderClaim claim, QObject* parent = nullptr);
    ~UpdateSession() override;

    // Reads the installed version (installedVersionRead, at once), then fetches and judges the version
    // list; checkFinished follows once its answer is in.
    void startCheck();
    bool isChecking() const;
    // After checkFinished: line 0 of a usable list, or "" when there is none.
    QString latestVersion() const;
    // After checkFinished: the list names a version other than the installed one.
    bool updateOffered() const { return updateOffered_; }
    const std::vector<std::string>& listLines() const { return listLines_; }
    // After checkFinished with an update offered: the notes of the versions it brings, newest first.
    const std::vector<ReleaseNote>& releaseNotes() const { return releaseNotes_; }

    // Runs the download sequence over the checked list: finished, or stopped on the first failure.
    void startDownload();
    // The index of the list line being fetched (1 for the first file); past the list, the files of the
    // release's index that the list does not name follow.
    int fileIndex() const { return fileIndex_; }
    bool isRunning() const { return sequence_ == Sequence::Running; }
    // The sequence stopped on a failure (or Close) and waits for the window to close.
    bool isStalled() const { return sequence_ == Sequence::Stalled; }
    // Stops the running fetch and, while the sequence runs, the sequence (Cancelled).
    void cancel();
    // The window is going: a running sequence stops and leaves the installed files as they were.
    void abandon();

    // Every listed file has replaced the installed one.
    bool hasUpdated() const { return sequence_ == Sequence::Finished; }
    // Handed over to an elevated copy, whose end is awaited.
    bool isWaitingForElevatedCopy() const { return sequence_ == Sequence::WaitingForElevatedCopy; }

    // Starts the installed client, with no arguments, in the program folder; an elevated copy starts none.
    void startClient();

    // The pause before the first retry of a failed download (1 s), doubled for each further one.
    static void setRetryPauseForTesting(int milliseconds);

signals:
    // The installed client's version, "" when it cannot be read.
    void installedVersionRead(const QString& version);
    void checkFinished();
    // The sequence asks for the next file (before the request goes out).
    void fileRequested(const QString& entry);
    void connecting();
    void transferStarted();
    void progressed(float fraction, qint32 total);
    void stopped(updater::UpdateSession::StopReason reason, qint32 failureCode, const QString& entry);
    // Every listed file has replaced the installed one.
    void finished();
    // The program folder needs an administrator: the updater runs again elevated and this one waits.
    void handedToElevatedCopy();
    // The elevated copy has ended; when it updated, the client has been started again.
    void elevatedCopyEnded(bool updated);

private:
    enum class Sequence { Idle, Running, Stalled, WaitingForElevatedCopy, Finished };

    void onCheckFinished();
    void stopClient();
    void beginStaging();
    void readInstalledFiles();
    void onInstalledFilesRead();
    int entryCount() const;
    void fetchEntry(int index);
    void onEntryEnded(EntryFetch::Outcome outcome, qint32 failureCode);
    void advance();
    void fileDone();
    void finishSequence();
    void stall(StopReason reason, qint32 failureCode = 0, const QString& entry = QString());
    void waitForElevatedCopy();

    DownloadControl* download_;
    UpdateCheck* check_;
    std::vector<ReleaseNote> releaseNotes_;
    EntryFetch* fetch_;
    std::vector<std::string> listLines_;
    // Signed updates: the verified manifest every downloaded file is checked against.
    std::optional<ReleaseManifest> manifest_;
    // What saves downloads: the manifest of the list (verified, or unsigned where no key is built in) and the
    // patch index; the installed files' sizes and SHA-256 that the manifest names.
    std::optional<ReleaseManifest> savingsManifest_;
    std::optional<PatchIndex> patchIndex_;
    // The release's file index (signed where a key is built in), and the files of it the list does not name
    // whose installed copy is missing or differs: fetched after the list's.
    std::optional<ReleaseManifest> releaseFiles_;
    std::vector<const ManifestEntry*> missingFiles_;
    std::shared_ptr<std::map<std::string, FileDigest>> installed_;
    std::shared_ptr<std::map<std::string, FileDigest>> keptDownloads_;  // staged whole by an earlier run
    QThread* reader_ = nullptr;
    bool updateOffered_ = false;
    int fileIndex_ = 0;
    Sequence sequence_ = Sequence::Idle;
    std::unique_ptr<StagedUpdate> staged_;
    FolderClaim claim_;
    platform::ProcessHandle elevatedCopy_;
};

}  // namespace updater
