#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "PatchIndex.h"
#include "ReleaseManifest.h"
#include "ReleaseNotes.h"

namespace updater {

class HttpText;

// The portal's update channel below its base address: base + "/soft/Velquist/".
QString channelFolder(const QString& portalBase);

// One check of the portal's version list, as both programs make it: the list and, with an update key built
// in, its signed manifest and signature, fetched under the rules of NetworkRules.h and judged with
// VersionList.h and SignatureCheck.h. It never blocks; finished follows once per start, from the event
// loop. Failures are logged to velquist.update and reported as an unusable list; nothing throws.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Begins a check of the channel below portalBase against the installed version ("" when it cannot be
    // read). Returns false, and starts nothing, while a check is running.
    bool start(const QString& portalBase, const std::string& installedVersion);
    // The install's rollout group (RolloutStage.h) for the checks that follow the channel's stage (the
    // client's scheduled check); nothing for checks that are always offered the newest release (the
    // updater the member starts).
    void setRolloutGroup(std::optional<int> group) { rolloutGroup_ = group; }
    bool isRunning() const { return running_; }

    // After finished: the list arrived and counts (a version list; signed: vouched for by its manifest).
    bool usable() const { return !listLines_.empty(); }
    // After finished: the usable list's lines (line 0 the version), empty when there is none.
    const std::vector<std::string>& listLines() const { return listLines_; }
    // After finished: line 0 of a usable list, or "" when there is none.
    QString latestVersion() const;
    // After finished: the list names a version other than the installed one.
    bool updateOffered() const { return updateOffered_; }
    // After finished, signed channels only: the verified manifest the downloaded files are checked against.
    const std::optional<ReleaseManifest>& manifest() const { return manifest_; }
    // After finished with an update offered: the notes of every version above the installed one up to the
    // offered one, newest first (ReleaseNotes.h); with a key built in, only notes it has signed.
    const std::vector<ReleaseNote>& releaseNotes() const { return releaseNotes_; }

    // After a usable check, the updater fetches what saves downloads and what completes an old install:
    // without an update key the manifest (unsigned), and in every build the patch index and the release's
    // file index (with a key, each only with its signature). None is needed: a channel without them is used
    // as it is. savingsFetched follows once, from the event loop. Returns false, and starts nothing, while a
    // check runs or when there is no usable list.
    bool fetchSavings();
    // After savingsFetched: the manifest of the list (the verified one, or without a key the unsigned one
    // that belongs to the list) and the patch index of its version, when there are.
    const std::optional<ReleaseManifest>& savingsManifest() const { return savingsManifest_; }
    const std::optional<PatchIndex>& patchIndex() const { return patchIndex_; }
    // After savingsFetched: every file of the list's release (ReleaseFiles.h), when the channel has its
    // index.
    const std::optional<ReleaseManifest>& releaseFiles() const { return releaseFiles_; }
    // After savingsFetched, without a key: the channel's manifest names a newer version than the checked
    // list, so the owner has published since the check and the files served are no longer the list's.
    const std::string& newerRelease() const { return newerRelease_; }

signals:
    void finished();
    void savingsFetched();

private:
    void onListArrived(const QByteArray& body);
    void onManifestArrived(const QByteArray& body);
    void onSignatureArrived(const QByteArray& body);
    void onUnsignedManifestArrived(const QByteArray& body);
    // A file beside the list that a key built in must have signed, and what follows it.
    struct SignedFile {
        const char* name = nullptr;
        const char* signatureName = nullptr;
        void (UpdateCheck::*take)(const QByteArray& body) = nullptr;  // "" when it is missing
        void (UpdateCheck::*next)() = nullptr;
    };
    void fetchSigned(const SignedFile& file);
    void onSignedFileArrived(const QByteArray& body);
    void onSignedFileSignatureArrived(const QByteArray& signature);
    void fetchPatchIndexOrGoOn();
    void fetchReleaseFiles();
    void takePatchIndex(const QByteArray& body);
    void takeReleaseFiles(const QByteArray& body);
    void endSavings();
    void fetch(const char* name, void (UpdateCheck::*handler)(const QByteArray&));
    void end(bool usable);
    void takeStage(const QByteArray& body);
    void fetchNotes();
    void takeNotes(const QByteArray& body);
    void finish();

    HttpText* request_ = nullptr;
    bool running_ = false;
    QString channel_;
    std::string installedVersion_;
    std::vector<std::string> candidateLines_;  // the list being judged
    SignedFile signedFile_;
    QByteArray manifestBytes_;  // also the patch index or the file index while its signature is fetched
    std::vector<std::string> listLines_;
    std::optional<ReleaseManifest> manifest_;
    std::optional<ReleaseManifest> savingsManifest_;
    std::optional<PatchIndex> patchIndex_;
    std::optional<ReleaseManifest> releaseFiles_;
    std::string newerRelease_;
    bool updateOffered_ = false;
    std::optional<int> rolloutGroup_;
    std::vector<ReleaseNote> releaseNotes_;
};

}  // namespace updater
