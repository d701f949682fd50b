// Signed updates in the wizard, against a real server on 127.0.0.1: with a public key set, the updater
// installs a channel only when its manifest is signed by that key and vouches for the list and for every
// file. Whatever else the portal serves, nothing is installed, the running client keeps running and the
// program folder stays byte for byte as it was.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "BinaryPatch.h"
#include "ChannelSigner.h"
#include "DownloadControl.h"
#include "HttpText.h"
#include "MessageBox.h"
#include "PatchIndex.h"
#include "ReleaseFiles.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "TestServer.h"
#include "Twips.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "WizardTestSupport.h"

using wizardtest::Noise;
using wizardtest::Read;
using wizardtest::Tree;
using wizardtest::Write;

namespace {

using wizardtest::kFiles;
using wizardtest::kPoorConnection;
const QString kCannotDownload = QStringLiteral("不可下载文件");

enum class Outcome { Installed, NothingOffered, Stalled };

// What the portal serves. Made valid and signed by the test's key; each row then spoils one thing.
struct Channel {
    QByteArray list = "9.9.9.9\r\nupdate\r\nSkin\\default\\Skin.ini";
    QMap<QString, QByteArray> files{{"update", "new updater"}, {"Skin/default/Skin.ini", "new skin"}};
    updater::ReleaseManifest manifest;  // filled from the files before the row's change
    bool otherKey = false;              // sign with a key the updater does not know
    bool serveSignature = true;
    qint64 flipByte = -1;      // change this byte of the manifest after signing
    QByteArray signatureText;  // served instead of the signature when not empty
    // The manifest is fetched under the list's rules: its address may redirect (to moved.manifest, where
    // it then is), or its answer may announce more bytes than it brings.
    QByteArray manifestRedirect;
    bool manifestCut = false;
    bool listChunkedCut = false;  // the list comes chunked, and the connection drops before its last chunk
};

using Change = void (*)(Channel&);

QByteArray Text(const std::string& s) { return QByteArray::fromStdString(s); }

}  // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Change)

class UpdaterSignedTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signedChannel_data();
    void signedChannel();
    void indexesCountOnlyWhenSigned_data();
    void indexesCountOnlyWhenSigned();

private:
    void Serve(const Channel& channel);
    QByteArray SignatureOf(const std::string& bytes, const signer::SecretKey& key) const;

    std::unique_ptr<QProcess> client_;
    signer::SecretKey key_ = signer::SecretKey::Generate();
    signer::SecretKey otherKey_ = signer::SecretKey::Generate();
};

void UpdaterSignedTest::initTestCase() {
    SetUpClass(QStringLiteral("VqSignedClient"));
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.update.info=true"));
    updater::SetUpdatePublicKeyForTesting(key_.PublicKeyBase64());
    QVERIFY(!updater::UpdatePublicKey().empty());
}

void UpdaterSignedTest::init() {
    SetUpCase(1000);
    // The running client: a long-running program as the installed client (it carries the same version),
    // up once it has noted its process id.
    const QString running = ClientPath();
    QFile::remove(running);
    QVERIFY(QFile::copy(QStringLiteral(LONG_RUNNING_PROGRAM), running));
    QFile::setPermissions(running, QFile::permissions(running) | QFile::ExeOwner);
    client_ = std::make_unique<QProcess>();
    client_->start(running, {QStringLiteral("60")});
    QVERIFY(client_->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Folder() + "/client.pid").size() > 0, 10000);
    wizardtest::TakeUpdateLog();
}

void UpdaterSignedTest::cleanup() {
    if (client_ && client_->state() != QProcess::NotRunning) {
        client_->kill();
        client_->waitForFinished();
    }
    client_.reset();
    TearDownCase();
}

void UpdaterSignedTest::Serve(const Channel& channel) {
    TestServer::Answer listAnswer = TestServer::Ok(channel.list);
    if (channel.listChunkedCut) {
        listAnswer.chunked = true;
        listAnswer.cutAt = 5000;
    }
    server_->Set(kFiles + "Velquist_ver.ini", listAnswer);
    for (auto it = channel.files.begin(); it != channel.files.end(); ++it)
        server_->Set(kFiles + it.key(), TestServer::Ok(it.value()));
    QByteArray manifest = Text(updater::FormatManifest(channel.manifest));
    const signer::SecretKey& key = channel.otherKey ? otherKey_ : key_;
    const QByteArray signature = Text(updater::ToBase64(key.Sign(manifest.toStdString())) + "\n");
    if (channel.flipByte >= 0) manifest[channel.flipByte] = char(manifest[channel.flipByte] ^ 0x01);
    TestServer::Answer manifestAnswer = TestServer::Ok(manifest);
    if (channel.manifestCut) manifestAnswer.announcedLength = manifest.size() + 10;
    if (channel.manifestRedirect.isEmpty()) {
        server_->Set(kFiles + updater::kManifestName, manifestAnswer);
    } else {
        QByteArray location = channel.manifestRedirect;
        location.replace("{port}", QByteArray::number(server_->Port()));
        server_->Set(kFiles + updater::kManifestName, TestServer::Redirect(QString::fromUtf8(location)));
        server_->Set(kFiles + "moved.manifest", manifestAnswer);
    }
    if (channel.serveSignature) {
        server_->Set(kFiles + updater::kSignatureName,
                     TestServer::Ok(channel.signatureText.isEmpty() ? signature : channel.signatureText));
    }
}

void UpdaterSignedTest::signedChannel_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("logged");   // part of the reason logged, "" for none expected
    QTest::addColumn<QString>("refused");  // the file the download stops at

    QTest::newRow("valid signed channel installs") << Change([](Channel&) {}) << Outcome::Installed << ""
                                                   << "";
    QTest::newRow("missing signature") << Change([](Channel& c) { c.serveSignature = false; })
                                       << Outcome::NothingOffered << "missing" << QString();
    QTest::newRow("signature from another key") << Change([](Channel& c) { c.otherKey = true; })
                                                << Outcome::NothingOffered << "does not verify" << QString();
    QTest::newRow("manifest changed by one byte")
        << Change([](Channel& c) { c.flipByte = 30; }) << Outcome::NothingOffered << "does not verify"
        << QString();
    QTest::newRow("list entry not in the manifest") << Change([](Channel& c) {
        c.list += "\r\nextra.txt";
        c.files["extra.txt"] = "unsigned";
    }) << Outcome::NothingOffered << "\"extra.txt\" is not in the manifest"
                                                    << QString();
    QTest::newRow("manifest entry not in the list") << Change([](Channel& c) {
        c.manifest.entries.push_back({"extra.txt", 8, std::string(64, 'a')});
    }) << Outcome::NothingOffered << "\"extra.txt\" is not in the list"
                                                    << QString();
    // The first file is refused before the second is fetched.
    QTest::newRow("file whose hash differs")
        << Change([](Channel& c) { c.files["update"] = "NEW updater"; }) << Outcome::Stalled << "SHA-256"
        << "update";
    QTest::newRow("file of the right hash but a larger signed size")
        << Change([](Channel& c) { c.manifest.entries[1].size += 1; }) << Outcome::Stalled << "bytes"
        << "Skin/default/Skin.ini";
    // A file that grows past its signed size is cut off there.
    QTest::newRow("file of the right hash but a smaller signed size")
        << Change([](Channel& c) { c.manifest.entries[1].size -= 1; }) << Outcome::Stalled
        << "at most 7 expected"
        << "Skin/default/Skin.ini";
    QTest::newRow("version lower than installed") << Change([](Channel& c) {
        c.list.replace("9.9.9.9", "1.2.0.6");
        c.manifest.version = "1.2.0.6";
    }) << Outcome::NothingOffered << "lower than the installed 1.2.0.7"
                                                  << QString();
    QTest::newRow("manifest version different from line 0")
        << Change([](Channel& c) { c.manifest.version = "9.9.9.10"; }) << Outcome::NothingOffered
        << "names version \"9.9.9.10\"" << QString();
    QTest::newRow("manifest behind a redirect on the portal installs")
        << Change([](Channel& c) { c.manifestRedirect = "/soft/Velquist/moved.manifest"; })
        << Outcome::Installed << ""
        << "";
    QTest::newRow("manifest redirected to another host") << Change([](Channel& c) {
        c.manifestRedirect = "http://localhost:{port}/soft/Velquist/moved.manifest";
    }) << Outcome::NothingOffered << "Velquist_ver.manifest is missing"
                                                         << QString();
    QTest::newRow("manifest shorter than its Content-Length")
        << Change([](Channel& c) { c.manifestCut = true; }) << Outcome::NothingOffered
        << "Velquist_ver.manifest is missing" << QString();
    // Qt may take a chunked answer cut before its last chunk for a whole one; signed, such a list never
    // matches its manifest. Qt's own failure or the manifest's refusal: either way nothing is offered.
    QTest::newRow("chunked list without its last chunk") << Change([](Channel& c) {
        c.list = "9.9.9.9\r\n" + QByteArray("update\r\n").repeated(1000) + "Skin\\default\\Skin.ini";
        c.listChunkedCut = true;
    }) << Outcome::NothingOffered << "" << QString();
    QTest::newRow("signature that is no base64")
        << Change([](Channel& c) { c.signatureText = "not a signature\n"; }) << Outcome::NothingOffered
        << "no Ed25519 signature" << QString();
}

void UpdaterSignedTest::signedChannel() {
    QFETCH(Change, change);
    QFETCH(Outcome, outcome);
    QFETCH(QString, logged);
    QFETCH(QString, refused);

    Channel channel;
    channel.manifest.version = "9.9.9.9";
    for (const std::string entry : {"update", "Skin/default/Skin.ini"}) {
        const QByteArray& bytes = channel.files[QString::fromStdString(entry)];
        channel.manifest.entries.push_back(
            {entry, std::uint64_t(bytes.size()), updater::Sha256Hex(bytes.toStdString())});
    }
    change(channel);
    Serve(channel);

    const auto before = Tree(Folder());
    RunCheck();
    QTest::qWait(50);
    if (outcome == Outcome::NothingOffered) {
        QCOMPARE(Label(QStringLiteral("latestVersionLabel"))->text(), kPoorConnection);
        QVERIFY(!Button(QStringLiteral("nextButton"))->isVisible());
        QVERIFY(wizard_->session().listLines().empty());
        const QStringList requests = server_->Requests();
        for (const QString& request : requests) {
            QVERIFY2(request.startsWith(kFiles + "Velquist_ver.") || request == kFiles + "moved.manifest",
                     qPrintable(request));
        }
    } else {
        QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
        Button(QStringLiteral("nextButton"))->click();
        QVERIFY(QTest::qWaitFor([this] { return Page(3)->isVisible() || wizard_->session().isStalled(); },
                                10000));
        QTest::qWait(100);  // nothing further may happen
    }

    if (outcome == Outcome::Installed) {
        QVERIFY(Page(3)->isVisible());
        QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
        QCOMPARE(Read(Folder() + "/Skin/default/Skin.ini"), QByteArray("new skin"));
        QVERIFY(!QFileInfo::exists(Folder() + "/.update-staging"));
        // Stopped once the files had proved to be the signed ones.
        QTRY_COMPARE_WITH_TIMEOUT(client_->state(), QProcess::NotRunning, 5000);
        const QStringList log = wizardtest::TakeUpdateLog();
        QVERIFY2(log.isEmpty(), qPrintable(log.join('\n')));
        return;
    }
    if (outcome == Outcome::Stalled) {
        QVERIFY(wizard_->session().isStalled());
        QVERIFY(Page(2)->isVisible());
        QCOMPARE(Label(QStringLiteral("downloadStatusLabel"))->text(), kCannotDownload);
        // The refused file ends the sequence: nothing after it is asked for.
        QCOMPARE(server_->Requests().last(), kFiles + refused);
        // What arrived whole and proved signed stays staged for the next run of this release; the refused
        // file does not.
        QVERIFY(!QFileInfo::exists(Folder() + "/.update-staging/files/" + refused));
    }
    // The installed files are as they were.
    auto after = Tree(Folder());
    for (auto it = after.begin(); it != after.end();)
        it = it.key().startsWith(QLatin1String(".update-staging")) ? after.erase(it) : std::next(it);
    QCOMPARE(after, before);
    QCOMPARE(client_->state(), QProcess::Running);
    if (!logged.isEmpty()) {
        // The refusal's reason is the last word; a refused answer may have been logged before it.
        const QStringList log = wizardtest::TakeUpdateLog();
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains(logged), qPrintable(log.join('\n')));
    }
}

QByteArray UpdaterSignedTest::SignatureOf(const std::string& bytes, const signer::SecretKey& key) const {
    return Text(updater::ToBase64(key.Sign(bytes)) + "\n");
}

namespace {
enum class IndexSignature { Valid, Missing, OtherKey };
}
Q_DECLARE_METATYPE(IndexSignature)

void UpdaterSignedTest::indexesCountOnlyWhenSigned_data() {
    QTest::addColumn<IndexSignature>("patchIndex");
    QTest::addColumn<IndexSignature>("fileIndex");
    QTest::addColumn<bool>("patched");    // the engine was made from the patch
    QTest::addColumn<bool>("completed");  // the file the list leaves out ends as the release's
    QTest::newRow("both signed: patched and completed")
        << IndexSignature::Valid << IndexSignature::Valid << true << true;
    QTest::newRow("neither signed: whole files, the list's only")
        << IndexSignature::Missing << IndexSignature::Missing << false << false;
    QTest::newRow("signed with another key: whole files, the list's only")
        << IndexSignature::OtherKey << IndexSignature::OtherKey << false << false;
    QTest::newRow("the file index signed alone: completed, the patch unused")
        << IndexSignature::Missing << IndexSignature::Valid << false << true;
}

void UpdaterSignedTest::indexesCountOnlyWhenSigned() {
    // The patch index says which bytes to fetch and decode, the file index which files to install: with a
    // key built in, neither counts on the channel's word alone.
    QFETCH(IndexSignature, patchIndex);
    QFETCH(IndexSignature, fileIndex);
    QFETCH(bool, patched);
    QFETCH(bool, completed);
    const QByteArray oldEngine = Noise(200000, 7);
    QByteArray newEngine = oldEngine;
    newEngine.replace(120000, 6, "patch!");
    QVERIFY(Write(Folder() + "/engine.dll", oldEngine));
    QVERIFY(Write(Folder() + "/legacy.dat", "legacy old"));

    Channel channel;
    channel.list = "9.9.9.9\r\nupdate\r\nengine.dll";
    channel.files = {{"update", "new updater"}, {"engine.dll", newEngine}, {"legacy.dat", "legacy new"}};
    channel.manifest.version = "9.9.9.9";
    updater::ReleaseManifest release{"9.9.9.9", {}};
    for (const std::string entry : {"update", "engine.dll", "legacy.dat"}) {
        const QByteArray& bytes = channel.files[QString::fromStdString(entry)];
        const updater::ManifestEntry described{entry, std::uint64_t(bytes.size()),
                                               updater::Sha256Hex(bytes.toStdString())};
        if (entry != "legacy.dat") channel.manifest.entries.push_back(described);
        release.entries.push_back(described);
    }
    Serve(channel);
    const std::string patch = *updater::MakePatch(oldEngine.toStdString(), newEngine.toStdString());
    const updater::PatchEntry entry{updater::Sha256Hex(oldEngine.toStdString()),
                                    updater::Sha256Hex(newEngine.toStdString()), patch.size(),
                                    updater::Sha256Hex(patch)};
    server_->Set(kFiles + QString::fromStdString(updater::PatchPath(entry)), TestServer::Ok(Text(patch)));
    const auto serveSigned = [this](const char* name, const char* signatureName, const std::string& bytes,
                                    IndexSignature signature) {
        server_->Set(kFiles + name, TestServer::Ok(Text(bytes)));
        if (signature != IndexSignature::Missing)
            server_->Set(
                kFiles + signatureName,
                TestServer::Ok(SignatureOf(bytes, signature == IndexSignature::Valid ? key_ : otherKey_)));
    };
    serveSigned(updater::kPatchIndexName, updater::kPatchIndexSignatureName,
                updater::FormatPatchIndex({"9.9.9.9", {entry}}), patchIndex);
    serveSigned(updater::kReleaseFilesName, updater::kReleaseFilesSignatureName,
                updater::FormatReleaseFiles(release), fileIndex);

    RunCheck();
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible() || wizard_->session().isStalled(), 20000);
    QVERIFY(Page(3)->isVisible());
    QCOMPARE(Read(Folder() + "/engine.dll"), newEngine);
    QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
    QCOMPARE(Read(Folder() + "/legacy.dat"), completed ? QByteArray("legacy new") : QByteArray("legacy old"));
    const QStringList requests = server_->Requests();
    const auto fetched = [&requests](const QString& path) {
        return std::count_if(requests.begin(), requests.end(),
                             [&path](const QString& request) { return request.section('?', 0, 0) == path; });
    };
    QCOMPARE(fetched(kFiles + QString::fromStdString(updater::PatchPath(entry))), patched ? 1 : 0);
    QCOMPARE(fetched(kFiles + "engine.dll"), patched ? 0 : 1);
}

WIZARD_TEST_MAIN(UpdaterSignedTest)

#include "UpdaterSignedTest.moc"
