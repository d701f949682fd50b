#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ReleaseManifest.h"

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

signals:
    void finished();

private:
    void onListArrived(const QByteArray& body);
    void onManifestArrived(const QByteArray& body);
    void onSignatureArrived(const QByteArray& body);
    void fetch(const char* name, void (UpdateCheck::*handler)(const QByteArray&));
    void end(bool usable);

    HttpText* request_ = nullptr;
    bool running_ = false;
    QString channel_;
    std::string installedVersion_;
    std::vector<std::string> candidateLines_;  // the list being judged
    QByteArray manifestBytes_;
    std::vector<std::string> listLines_;
    std::optional<ReleaseManifest> manifest_;
    bool updateOffered_ = false;
};

}  // namespace updater
