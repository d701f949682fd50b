#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

#include "ReleaseManifest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace updater {

class DownloadControl;
class StagedUpdate;
class UpdateCheck;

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
        NeedsAdministrator,  // the administrator's rights were declined or could not be asked for (Windows)
    };
    Q_ENUM(StopReason)

    // The session drives the download control it is given; the control outlives it.
    explicit UpdateSession(DownloadControl* download, QObject* parent = nullptr);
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

    // Runs the download sequence over the checked list: finished, or stopped on the first failure.
    void startDownload();
    // The index of the list line being fetched (1 for the first file).
    int fileIndex() const { return fileIndex_; }
    bool isRunning() const { return sequence_ == Sequence::Running; }
    // The sequence stopped on a failure (or Close) and waits for the window to close.
    bool isStalled() const { return sequence_ == Sequence::Stalled; }
    // Stops the running fetch and, while the sequence runs, the sequence (Cancelled).
    void cancel();
    // The window is going: a running sequence stops and leaves the installed files as they were.
    void abandon();

    // Starts the installed client, with no arguments, in the program folder.
    void startClient();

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
    // The program folder needs an administrator: the updater runs again elevated and this one may end.
    void handedToElevatedCopy();

private:
    enum class Sequence { Idle, Running, Stalled, Finished };

    void onCheckFinished();
    void stopClient();
    void beginStaging();
    void fetchEntry(int index);
    void advance();
    void finishSequence();
    void stall(StopReason reason, qint32 failureCode = 0, const QString& entry = QString());
    void onDownloadCompleted(const QVariant& savedPath);
    void onDownloadFailed(qint32 code, const QVariant& reason);

    DownloadControl* download_;
    UpdateCheck* check_;
    std::vector<std::string> listLines_;
    // Signed updates: the verified manifest every downloaded file is checked against.
    std::optional<ReleaseManifest> manifest_;
    bool updateOffered_ = false;
    int fileIndex_ = 0;
    Sequence sequence_ = Sequence::Idle;
    std::unique_ptr<StagedUpdate> staged_;
};

}  // namespace updater
