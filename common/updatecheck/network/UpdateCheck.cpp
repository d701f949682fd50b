#include "UpdateCheck.h"

#include <QLoggingCategory>

#include "HttpText.h"
#include "LogCategories.h"
#include "NetworkRules.h"
#include "SignatureCheck.h"
#include "VersionList.h"

namespace updater {

namespace {

constexpr const char* kListName = "Velquist_ver.ini";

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
    if (!usable || UpdatePublicKey().empty()) {
        end(usable);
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

void UpdateCheck::end(bool usable) {
    request_->disconnect(this);
    request_->deleteLater();
    request_ = nullptr;
    if (usable) {
        listLines_ = std::move(candidateLines_);
        updateOffered_ = !SameVersion(listLines_[0], installedVersion_);
    }
    candidateLines_.clear();
    running_ = false;
    emit finished();
}

}  // namespace updater
