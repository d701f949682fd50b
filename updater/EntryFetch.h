#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

#include "PatchIndex.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"

class QThread;

namespace updater {

class DownloadControl;
class StagedUpdate;

// How one file of an update is obtained, in the cheapest way that ends with the right bytes in the staging
// folder: not at all when the installed copy is already the one described, the copy an earlier run of the
// release kept, a patch of the installed copy, or the whole file, resumed where a cut left it. Whatever way
// it arrived, a file the channel describes (size and SHA-256) must be that file: one that is not is fetched
// whole once more, and then the entry fails. Retries on the way and that one refetch are counted together.
// Patches are applied away from the window's thread. The outcome comes once per start, from the event loop
// or at once.
class EntryFetch : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Obtained,  // the file is staged
        Skipped,   // nothing to fetch: an empty line, or installed as described
        Unsafe,    // the staging folder refuses the entry
        Failed,    // not fetched, not saved, or not the file described (the code says which)
    };
    Q_ENUM(Outcome)

    // What the session knows of one entry before it is fetched.
    struct Plan {
        std::string entry;
        std::optional<ManifestEntry> described;  // what a manifest or the release's file index says it is
        bool signedDescription = false;          // described by signed data: more bytes are refused at once
        std::optional<FileDigest> installed;     // the installed copy, when it was read
        std::optional<FileDigest> kept;          // a whole copy an earlier run of this release staged
        const PatchIndex* patches = nullptr;     // the release's patches, when there are
    };

    // The control outlives this; so does the staged update for as long as a fetch runs.
    explicit EntryFetch(DownloadControl* download, QObject* parent = nullptr);
    ~EntryFetch() override;

    // Obtains plan.entry into `staged`; ended follows.
    void start(const Plan& plan, StagedUpdate* staged);
    // Stops the fetch without an outcome.
    void cancel();
    bool isRunning() const { return state_ != State::Idle; }

    // The pause before the first retry of a failed download (1 s), doubled for each further one.
    static void setRetryPauseForTesting(int milliseconds);

    // How often one entry may be fetched again: retries after a cut on the way, and one whole fetch after
    // a file that is not the one described.
    static constexpr int kRetries = 3;
    static constexpr int kRefetches = 1;

signals:
    // The entry is being obtained (before any request goes out).
    void requested(const QString& entry);
    void ended(updater::EntryFetch::Outcome outcome, qint32 failureCode);

private:
    enum class State { Idle, Whole, Patch, Applying };

    void fetchWhole(bool fromScratch);
    void fetchPatch(const PatchEntry& patch);
    void applyPatch(const QString& patchFile);
    void onDownloadCompleted(const QVariant& savedPath);
    void onDownloadFailed(qint32 code, const QVariant& reason);
    void onWholeArrived(const QString& savedPath);
    void finish(Outcome outcome, qint32 failureCode = 0);

    DownloadControl* download_;
    StagedUpdate* staged_ = nullptr;
    Plan plan_;
    PatchEntry patch_;
    QString stagedFolder_;
    QString savedName_;
    QThread* applier_ = nullptr;
    State state_ = State::Idle;
    int retries_ = 0;     // retries after a failure on the way
    int refetches_ = 0;   // whole fetches after a file that was not the one described
    int generation_ = 0;  // tells a late timer or patch result of an earlier start from this one's
};

}  // namespace updater
