#include "UpdateCheck.h"

#include <QLoggingCategory>

#include <utility>

#include "HttpText.h"
#include "LogCategories.h"
#include "NetworkRules.h"
#include "ReleaseFiles.h"
#include "RolloutStage.h"
#include "SignatureCheck.h"
#include "VersionList.h"
#include "VersionOrder.h"

namespace updater {

namespace {

constexpr const char* kListName = "Velquist_ver.ini";
// The most files a release's index may name; its bytes are bounded by the text request.
constexpr std::size_t kMaxReleaseFiles = 20000;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

QString channelFolder(const QString& portalBase) { return portalBase + QStringLiteral("/soft/Velquist/"); }

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {}

UpdateCheck::~UpdateCheck() = default;

QString UpdateCheck::latestVersion() const { return listLines_.empty() ? QString() : Q(listLines_[0]); }

bool UpdateCheck::start(const QString& portalBase, const std::string& installedVersion) {
    if (running_) return false;
    running_ = true;
    channel_ = channelFolder(portalBase);
    installedVersion_ = installedVersion;
    listLines_.clear();
    manifest_.reset();
    savingsManifest_.reset();
    patchIndex_.reset();
    releaseFiles_.reset();
    releaseNotes_.clear();
    updateOffered_ = false;
    useSystemProxySettings();
    request_ = new HttpText(this);
    fetch(kListName, &UpdateCheck::onListArrived);
    return true;
}

void UpdateCheck::fetch(const char* name, void (UpdateCheck::*handler)(const QByteArray&)) {
    disconnect(request_, &HttpText::finished, this, nullptr);
    connect(request_, &HttpText::finished, this, handler);
    request_->get(channel_ + QLatin1String(name));
}

void UpdateCheck::onListArrived(const QByteArray& bytes) {
    const QString body = bytes.isEmpty() ? QString() : HttpText::bytesToText(bytes, QStringLiteral("UTF-8"));
    // A body that is no version list (an HTML page, a list that names no file) counts as no answer, and
    // so does, with a key built in, a list that its signed manifest does not vouch for.
    candidateLines_ = SplitVersionList(body.toStdString());
    const bool usable = !body.isEmpty() && IsVersionList(candidateLines_);
    if (body.isEmpty()) qCInfo(lcUpdate) << "no version list from" << channel_;
    if (!usable && !body.isEmpty()) qCInfo(lcUpdate) << "not a version list:" << body.left(200);
    if (!usable) {
        end(false);
        return;
    }
    if (UpdatePublicKey().empty()) {
        end(true);
        return;
    }
    // The manifest and its signature are fetched under the list's rules, as bytes: the signature covers
    // them exactly as they are stored.
    fetch(kManifestName, &UpdateCheck::onManifestArrived);
}

void UpdateCheck::onManifestArrived(const QByteArray& body) {
    manifestBytes_ = body;
    fetch(kSignatureName, &UpdateCheck::onSignatureArrived);
}

void UpdateCheck::onSignatureArrived(const QByteArray& signature) {
    ListVerdict verdict =
        CheckSignedList(candidateLines_, installedVersion_,
                        std::string_view(manifestBytes_.constData(), manifestBytes_.size()),
                        std::string_view(signature.constData(), signature.size()), UpdatePublicKey());
    manifestBytes_.clear();
    if (!verdict.accepted) {
        qCInfo(lcUpdate).noquote() << "version list refused:" << Q(verdict.reason);
        end(false);
        return;
    }
    manifest_ = std::move(verdict.manifest);
    end(true);
}

bool UpdateCheck::fetchSavings() {
    if (running_ || listLines_.empty()) return false;
    running_ = true;
    savingsManifest_.reset();
    patchIndex_.reset();
    releaseFiles_.reset();
    newerRelease_.clear();
    request_ = new HttpText(this);
    if (manifest_) {
        savingsManifest_ = manifest_;
        fetchPatchIndexOrGoOn();
    } else {
        fetch(kManifestName, &UpdateCheck::onUnsignedManifestArrived);
    }
    return true;
}

void UpdateCheck::onUnsignedManifestArrived(const QByteArray& body) {
    std::string reason;
    if (!body.isEmpty())
        savingsManifest_ =
            UnsignedManifestOfList(listLines_, std::string_view(body.constData(), body.size()), &reason);
    if (!body.isEmpty() && !savingsManifest_) {
        qCDebug(lcUpdate).noquote() << "the channel's manifest is left aside:" << Q(reason);
        // A manifest of a newer release means the files are being replaced, or were, under the checked
        // list: taken as they come they would mix two releases. (An older one is a stale file of a channel
        // laid out by hand, which never vouched for anything.)
        const ParsedManifest parsed = ParseManifest(std::string_view(body.constData(), body.size()));
        if (parsed.manifest &&
            CompareVersions(parsed.manifest->version, listLines_[0]) == VersionOrder::Higher)
            newerRelease_ = parsed.manifest->version;
    }
    fetchPatchIndexOrGoOn();
}

void UpdateCheck::fetchPatchIndexOrGoOn() {
    // Patches need a manifest: only it says what a patched file must be. A channel without one is laid out
    // by hand or by an older tool, which makes no file index either.
    if (!savingsManifest_) {
        endSavings();
        return;
    }
    fetchSigned({kPatchIndexName, kPatchIndexSignatureName, &UpdateCheck::takePatchIndex,
                 &UpdateCheck::fetchReleaseFiles});
}

void UpdateCheck::fetchReleaseFiles() {
    fetchSigned({kReleaseFilesName, kReleaseFilesSignatureName, &UpdateCheck::takeReleaseFiles,
                 &UpdateCheck::endSavings});
}

void UpdateCheck::takePatchIndex(const QByteArray& body) {
    if (body.isEmpty()) return;
    std::string reason;
    patchIndex_ = ParsePatchIndex(std::string_view(body.constData(), body.size()), &reason);
    if (patchIndex_ && patchIndex_->version != listLines_[0]) {
        reason = "it is the index of version " + patchIndex_->version;
        patchIndex_.reset();
    }
    if (!patchIndex_) qCDebug(lcUpdate).noquote() << "the channel's patch index is left aside:" << Q(reason);
}

void UpdateCheck::fetchSigned(const SignedFile& file) {
    signedFile_ = file;
    fetch(file.name, &UpdateCheck::onSignedFileArrived);
}

void UpdateCheck::onSignedFileArrived(const QByteArray& body) {
    if (body.isEmpty() || UpdatePublicKey().empty()) {
        (this->*signedFile_.take)(body);
        (this->*signedFile_.next)();
        return;
    }
    // With a key these files count only as signed: a patch is fetched and decoded on the patch index's word,
    // and the file index names files to install.
    manifestBytes_ = body;
    fetch(signedFile_.signatureName, &UpdateCheck::onSignedFileSignatureArrived);
}

void UpdateCheck::onSignedFileSignatureArrived(const QByteArray& signature) {
    const QByteArray body = std::exchange(manifestBytes_, {});
    const std::string problem =
        SignatureProblem(std::string_view(body.constData(), body.size()),
                         std::string_view(signature.constData(), signature.size()), UpdatePublicKey());
    if (problem.empty()) {
        (this->*signedFile_.take)(body);
    } else {
        qCInfo(lcUpdate).noquote() << "the channel's" << signedFile_.name << "is left aside:" << Q(problem);
    }
    (this->*signedFile_.next)();
}

void UpdateCheck::takeReleaseFiles(const QByteArray& body) {
    if (body.isEmpty()) return;
    const auto leftAside = [](const std::string& why) {
        qCInfo(lcUpdate).noquote() << "the channel's file index is left aside:" << Q(why);
    };
    // Counted before anything is made of it: one line per file, and two more.
    if (static_cast<std::size_t>(body.count('\n')) > kMaxReleaseFiles + 2)
        return leftAside("it names more than " + std::to_string(kMaxReleaseFiles) + " files");
    ParsedManifest parsed = ParseReleaseFiles(std::string_view(body.constData(), body.size()));
    if (!parsed.manifest) return leftAside(parsed.error);
    if (parsed.manifest->version != listLines_[0])
        return leftAside("it is the index of version " + parsed.manifest->version);
    releaseFiles_ = std::move(parsed.manifest);
}

void UpdateCheck::endSavings() {
    request_->disconnect(this);
    request_->deleteLater();
    request_ = nullptr;
    running_ = false;
    // From the event loop, as every answer comes: a caller never sees the signal inside its own call.
    QMetaObject::invokeMethod(this, &UpdateCheck::savingsFetched, Qt::QueuedConnection);
}

void UpdateCheck::end(bool usable) {
    if (!usable) manifest_.reset();
    if (usable) {
        listLines_ = std::move(candidateLines_);
        updateOffered_ = !SameVersion(listLines_[0], installedVersion_);
    }
    candidateLines_.clear();
    if (!updateOffered_) {
        finish();
    } else if (rolloutGroup_) {
        fetch(kRolloutStageName, &UpdateCheck::takeStage);
    } else {
        fetchNotes();
    }
}

void UpdateCheck::takeStage(const QByteArray& body) {
    // No stage file, or one that is cut or garbage, stages nothing: the release is offered to all.
    const auto stage = ParseRolloutStage(std::string_view(body.constData(), body.size()));
    if (!body.isEmpty() && !stage) qCInfo(lcUpdate) << "the channel's rollout stage is left aside";
    if (!StageOffers(stage, listLines_[0], *rolloutGroup_)) {
        qCInfo(lcUpdate) << "version" << latestVersion() << "is offered to" << stage->share
                         << "% of installs, not yet to this one (group" << *rolloutGroup_ << ")";
        updateOffered_ = false;
        finish();
        return;
    }
    fetchNotes();
}

void UpdateCheck::fetchNotes() {
    fetchSigned(
        {kReleaseNotesName, kReleaseNotesSignatureName, &UpdateCheck::takeNotes, &UpdateCheck::finish});
}

void UpdateCheck::takeNotes(const QByteArray& body) {
    if (body.isEmpty()) return;
    const ParsedNotes parsed = ParseReleaseNotes(std::string_view(body.constData(), body.size()));
    if (!parsed.notes) {
        qCInfo(lcUpdate).noquote() << "the channel's release notes are left aside:" << Q(parsed.error);
        return;
    }
    releaseNotes_ = NotesBetween(*parsed.notes, installedVersion_, listLines_[0]);
}

void UpdateCheck::finish() {
    request_->disconnect(this);
    request_->deleteLater();
    request_ = nullptr;
    running_ = false;
    emit finished();
}

}  // namespace updater
