// What an update costs: with a manifest of the list the updater fetches nothing for a file installed as
// listed, makes a changed file from a patch of the installed one where the channel has it, and falls back to
// the whole file whenever a patch is missing, cut, corrupt or makes other bytes. A whole file cut on the way
// is resumed where it stopped (Range, If-Range), in the same run or in the next one, and started again when
// the server answers with the whole file. Every way ends with exactly the new files.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <string>

#include "BinaryPatch.h"
#include "DownloadControl.h"
#include "HostilePatch.h"
#include "MessageBox.h"
#include "PatchIndex.h"
#include "ReleaseFiles.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "StagedUpdate.h"
#include "TestServer.h"
#include "UpdateSession.h"
#include "WizardTestSupport.h"

using wizardtest::kFiles;
using wizardtest::Noise;
using wizardtest::Read;
using wizardtest::Write;

namespace {

const QByteArray kOldEngine = Noise(200000, 7);

QByteArray NewEngine() {
    QByteArray bytes = kOldEngine;
    bytes.replace(120000, 6, "patch!");
    return bytes;
}

std::string S(const QByteArray& bytes) { return bytes.toStdString(); }
std::string Sha(const QByteArray& bytes) { return updater::Sha256Hex(S(bytes)); }

QByteArray Patch(const QByteArray& from, const QByteArray& to) {
    return QByteArray::fromStdString(*updater::MakePatch(S(from), S(to)));
}

// The list of the release the tests offer: the skin is installed as listed, the engine changed, the updater
// is new.
const QByteArray kList = "9.9.9.9\r\nSkin/default/Skin.ini\r\nengine.dll\r\nupdate";

QByteArray Manifest(const QByteArray& version = "9.9.9.9") {
    updater::ReleaseManifest manifest{S(version), {}};
    for (const auto& [entry, bytes] :
         {std::pair<const char*, QByteArray>{"Skin/default/Skin.ini", "old skin"},
          {"engine.dll", NewEngine()},
          {"update", "new updater"}})
        manifest.entries.push_back({entry, static_cast<std::uint64_t>(bytes.size()), Sha(bytes)});
    return QByteArray::fromStdString(updater::FormatManifest(manifest));
}

QByteArray Index(const QByteArray& source, const QByteArray& patch, const QByteArray& version = "9.9.9.9") {
    updater::PatchIndex index{S(version), {}};
    index.patches.push_back(
        {Sha(source), Sha(NewEngine()), static_cast<std::uint64_t>(patch.size()), Sha(patch)});
    return QByteArray::fromStdString(updater::FormatPatchIndex(index));
}

QString PatchAddress(const QByteArray& source) {
    return kFiles + QString::fromStdString(updater::PatchPath({Sha(source), Sha(NewEngine()), 0, {}}));
}

// What a channel serves besides the list and the files.
struct Channel {
    QByteArray manifest;  // empty: none
    QByteArray index;     // empty: none
    QByteArray patchSource = kOldEngine;
    TestServer::Answer patch;
};

}  // namespace

Q_DECLARE_METATYPE(Channel)

class UpdaterSavingsTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqSavingsClient")); }
    void init();
    void cleanup() { TearDownCase(); }

    void fetchesOnlyWhatDiffers_data();
    void fetchesOnlyWhatDiffers();
    void cutDownloadIsResumed_data();
    void cutDownloadIsResumed();
    void cancelledDownloadResumesInTheNextRunOfTheSameRelease();
    void wholeFileTheManifestRefusesFailsTheUpdate();
    void releasePublishedSinceTheCheckInstallsNothing_data();
    void releasePublishedSinceTheCheckInstallsNothing();
    void oldInstallEndsAsTheRelease_data();
    void oldInstallEndsAsTheRelease();

private:
    void Serve(const Channel& channel);
    void RunToTheEnd();
    int Fetches(const QString& path) const;
    QList<QByteArray> HeadsOf(const QString& path) const;
};

void UpdaterSavingsTest::init() {
    SetUpCase(2000);
    QVERIFY(Write(Folder() + "/engine.dll", kOldEngine));
    server_->Set(kFiles + "update", TestServer::Ok("new updater"));
    server_->Set(kFiles + "Skin/default/Skin.ini", TestServer::Ok("old skin"));
}

void UpdaterSavingsTest::Serve(const Channel& channel) {
    TestServer::Answer engine = TestServer::Ok(NewEngine());
    engine.etag = "\"engine-2\"";
    server_->Set(kFiles + "engine.dll", engine);
    if (!channel.manifest.isEmpty())
        server_->Set(kFiles + "Velquist_ver.manifest", TestServer::Ok(channel.manifest));
    if (!channel.index.isEmpty())
        server_->Set(kFiles + "Velquist_ver.patches", TestServer::Ok(channel.index));
    server_->Set(PatchAddress(channel.patchSource), channel.patch);
}

void UpdaterSavingsTest::RunToTheEnd() {
    WizardFixture::RunCheck();
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 20000);
    QCOMPARE(Read(Folder() + "/engine.dll"), NewEngine());
    QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
    QCOMPARE(Read(Folder() + "/Skin/default/Skin.ini"), QByteArray("old skin"));
    QVERIFY(!QFile::exists(Folder() + "/" + updater::StagedUpdate::kStagingName));
}

int UpdaterSavingsTest::Fetches(const QString& path) const {
    int count = 0;
    for (const QString& request : server_->Requests()) count += request.section('?', 0, 0) == path;
    return count;
}

QList<QByteArray> UpdaterSavingsTest::HeadsOf(const QString& path) const {
    QList<QByteArray> heads;
    for (qsizetype i = 0; i < server_->Requests().size(); ++i) {
        if (server_->Requests()[i].section('?', 0, 0) == path) heads << server_->RequestHeads()[i];
    }
    return heads;
}

void UpdaterSavingsTest::fetchesOnlyWhatDiffers_data() {
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<bool>("patched");      // the engine was made from the patch
    QTest::addColumn<bool>("skinSkipped");  // the skin, installed as listed, was not fetched
    const QByteArray patch = Patch(kOldEngine, NewEngine());
    QByteArray otherEngine = kOldEngine;
    otherEngine.replace(120000, 6, "other!");
    const QByteArray otherPatch = Patch(kOldEngine, otherEngine);
    TestServer::Answer cut = TestServer::Ok(patch);
    cut.cutAt = patch.size() / 2;
    QByteArray corrupt = patch;
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    const QByteArray other = Noise(200000, 11);

    QTest::newRow("patch from the installed file, skin skipped")
        << Channel{Manifest(), Index(kOldEngine, patch), kOldEngine, TestServer::Ok(patch)} << true << true;
    QTest::newRow("missing patch: whole file")
        << Channel{Manifest(), Index(kOldEngine, patch), kOldEngine, TestServer::Status(404)} << false
        << true;
    QTest::newRow("cut patch: whole file")
        << Channel{Manifest(), Index(kOldEngine, patch), kOldEngine, cut} << false << true;
    QTest::newRow("corrupt patch: whole file")
        << Channel{Manifest(), Index(kOldEngine, patch), kOldEngine, TestServer::Ok(corrupt)} << false
        << true;
    // Indexed with its own hash, so only what it makes can tell.
    QTest::newRow("patch that makes other bytes: whole file")
        << Channel{Manifest(), Index(kOldEngine, otherPatch), kOldEngine, TestServer::Ok(otherPatch)} << false
        << true;
    QTest::newRow("patch from a file that is not the installed one: whole file")
        << Channel{Manifest(), Index(other, Patch(other, NewEngine())), other,
                   TestServer::Ok(Patch(other, NewEngine()))}
        << false << true;
    QTest::newRow("patch index of another version: whole file")
        << Channel{Manifest(), Index(kOldEngine, patch, "9.9.9.8"), kOldEngine, TestServer::Ok(patch)}
        << false << true;
    const QByteArray hostile = HostilePatch(NewEngine().size());
    QTest::newRow("hostile patch of records that cover nothing: refused, whole file")
        << Channel{Manifest(), Index(kOldEngine, hostile), kOldEngine, TestServer::Ok(hostile)} << false
        << true;
    QTest::newRow("no manifest: every file whole, as ever")
        << Channel{{}, Index(kOldEngine, patch), kOldEngine, TestServer::Ok(patch)} << false << false;
    QTest::newRow("manifest of another list: every file whole")
        << Channel{Manifest("9.9.9.8"), Index(kOldEngine, patch), kOldEngine, TestServer::Ok(patch)} << false
        << false;
}

void UpdaterSavingsTest::fetchesOnlyWhatDiffers() {
    QFETCH(Channel, channel);
    QFETCH(bool, patched);
    QFETCH(bool, skinSkipped);
    Serve(channel);
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    RunToTheEnd();
    QCOMPARE(Fetches(kFiles + "engine.dll"), patched ? 0 : 1);
    QCOMPARE(Fetches(kFiles + "Skin/default/Skin.ini"), skinSkipped ? 0 : 1);
    QCOMPARE(Fetches(kFiles + "update"), 1);
    // No patch is fetched that the updater cannot use.
    const bool patchUsable = !channel.index.isEmpty() && channel.patchSource == kOldEngine && skinSkipped &&
                             channel.index.contains("\nversion 9.9.9.9\n");
    QCOMPARE(Fetches(PatchAddress(channel.patchSource)), patchUsable ? 1 : 0);
}

void UpdaterSavingsTest::cutDownloadIsResumed_data() {
    QTest::addColumn<bool>("ignoresRange");
    QTest::addColumn<bool>("fileChanges");  // the server's validator differs at the second request
    // Each way ends with the whole, right file: appended to what arrived, or started again.
    QTest::newRow("the rest is asked for and appended") << false << false;
    QTest::newRow("a server that ignores Range sends it whole again") << true << false;
    QTest::newRow("a changed validator (If-Range) starts it again, with the new bytes") << false << true;
}

void UpdaterSavingsTest::cutDownloadIsResumed() {
    QFETCH(bool, ignoresRange);
    QFETCH(bool, fileChanges);
    updater::UpdateSession::setRetryPauseForTesting(fileChanges ? 1500 : 50);
    // The file that changes under its validator comes without a manifest: only the bytes can tell.
    if (!fileChanges) server_->Set(kFiles + "Velquist_ver.manifest", TestServer::Ok(Manifest()));
    const QByteArray changed = Noise(210000, 13);
    TestServer::Answer engine = TestServer::Ok(NewEngine());
    engine.etag = "\"engine-2\"";
    engine.ignoresRange = ignoresRange;
    engine.cutAt = 150000;
    engine.cutTimes = 1;
    server_->Set(kFiles + "engine.dll", engine);
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    if (fileChanges) {
        QTRY_COMPARE_WITH_TIMEOUT(Fetches(kFiles + "engine.dll"), 1, 10000);
        engine.cutTimes = 0;
        engine.etag = "\"engine-3\"";
        engine.body = changed;
        server_->Set(kFiles + "engine.dll", engine);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 20000);
    QCOMPARE(Read(Folder() + "/engine.dll"), fileChanges ? changed : NewEngine());
    const QList<QByteArray> heads = HeadsOf(kFiles + "engine.dll");
    QCOMPARE(heads.size(), 2);
    QVERIFY(!heads[0].contains("\r\nRange:"));
    QVERIFY2(
        heads[1].contains("\r\nRange: bytes=150000-\r\n") && heads[1].contains("\r\nIf-Range: \"engine-2\""),
        heads[1].constData());
}

void UpdaterSavingsTest::cancelledDownloadResumesInTheNextRunOfTheSameRelease() {
    server_->Set(kFiles + "Velquist_ver.manifest", TestServer::Ok(Manifest()));
    TestServer::Answer slow = TestServer::Ok(NewEngine());
    slow.etag = "\"engine-2\"";
    slow.pauseAfter = 90000;
    slow.pauseMs = 60000;
    server_->Set(kFiles + "engine.dll", slow);
    // The updater first: it arrives whole before the run is cancelled.
    server_->Set(wizardtest::kList,
                 TestServer::Ok("9.9.9.9\r\nupdate\r\nengine.dll\r\nSkin/default/Skin.ini"));
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    const auto partialPath = [this] {
        return Folder() + "/" + updater::StagedUpdate::kStagingName + "/files/engine.dll" +
               updater::kPartialSuffix;
    };
    QString partial = partialPath();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() == 90000, 10000);
    // Close, and yes: the run ends; what arrived stays for the next run of this release.
    velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
    wizard_->close();
    wizard_.reset();
    QCOMPARE(QFileInfo(partial).size(), 90000);
    QCOMPARE(Read(Folder() + "/engine.dll"), kOldEngine);

    TestServer::Answer engine = TestServer::Ok(NewEngine());
    engine.etag = "\"engine-2\"";
    server_->Set(kFiles + "engine.dll", engine);
    RunToTheEnd();
    const QList<QByteArray> heads = HeadsOf(kFiles + "engine.dll");
    QCOMPARE(heads.size(), 2);
    QVERIFY2(heads[1].contains("\r\nRange: bytes=90000-\r\n"), heads[1].constData());
    QCOMPARE(Fetches(kFiles + "update"), 1);  // what arrived whole is not fetched again

    // Another release drops what an earlier one left.
    cleanup();
    init();
    partial = partialPath();
    server_->Set(kFiles + "engine.dll", slow);
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() == 90000, 10000);
    velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
    wizard_->close();
    wizard_.reset();
    server_->Set(kFiles + "engine.dll", engine);
    server_->Set(wizardtest::kList,
                 TestServer::Ok("9.9.9.10\r\nSkin/default/Skin.ini\r\nengine.dll\r\nupdate"));
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 20000);
    QVERIFY(!HeadsOf(kFiles + "engine.dll").last().contains("\r\nRange:"));
    QCOMPARE(Read(Folder() + "/engine.dll"), NewEngine());
}

void UpdaterSavingsTest::wholeFileTheManifestRefusesFailsTheUpdate() {
    // Without a key the manifest is unsigned, but in hand: a file that arrives whole in one answer and is not
    // the one it describes is fetched once more, then the update fails and nothing is installed.
    Serve(Channel{Manifest(), {}, kOldEngine, TestServer::Status(404)});
    server_->Set(kFiles + "engine.dll", TestServer::Ok(Noise(200000, 17)));
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(wizard_->session().isStalled(), 20000);
    QCOMPARE(Fetches(kFiles + "engine.dll"), 2);
    QCOMPARE(Fetches(kFiles + "update"), 0);
    QVERIFY(!wizard_->session().hasUpdated());
    QCOMPARE(Read(Folder() + "/engine.dll"), kOldEngine);
    QCOMPARE(Read(Folder() + "/update"), QByteArray("old updater"));
}

void UpdaterSavingsTest::releasePublishedSinceTheCheckInstallsNothing_data() {
    QTest::addColumn<QByteArray>("manifestVersion");
    QTest::addColumn<bool>("updated");
    // The owner published 9.9.9.10 between the check and Next: its files would come under the 9.9.9.9
    // list, the client's among them, and the install would be a mix that no later check offers to mend.
    QTest::newRow("a newer release's manifest: nothing installed") << QByteArray("9.9.9.10") << false;
    // A channel laid out by hand with a manifest left from before: it vouches for nothing, as ever.
    QTest::newRow("an older release's manifest: left aside") << QByteArray("9.9.9.8") << true;
}

void UpdaterSavingsTest::releasePublishedSinceTheCheckInstallsNothing() {
    QFETCH(QByteArray, manifestVersion);
    QFETCH(bool, updated);
    Serve(Channel{Manifest(manifestVersion), {}, kOldEngine, TestServer::Status(404)});
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    if (updated) {
        RunToTheEnd();
        return;
    }
    WizardFixture::RunCheck();
    Button(QStringLiteral("nextButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(wizard_->session().isStalled(), 20000);
    QCOMPARE(Fetches(kFiles + "engine.dll"), 0);
    QVERIFY(!wizard_->session().hasUpdated());
    QCOMPARE(Read(Folder() + "/engine.dll"), kOldEngine);
    QCOMPARE(Read(Folder() + "/update"), QByteArray("old updater"));
}

void UpdaterSavingsTest::oldInstallEndsAsTheRelease_data() {
    QTest::addColumn<QByteArray>("files");  // the release's file index; empty: none
    QTest::addColumn<bool>("completed");    // the files the list leaves out end as the release's
    updater::ReleaseManifest release{"9.9.9.9", {}};
    const auto add = [&release](const char* entry, const QByteArray& bytes) {
        release.entries.push_back({entry, static_cast<std::uint64_t>(bytes.size()), Sha(bytes)});
    };
    add("Skin/default/Skin.ini", "old skin");
    add("engine.dll", NewEngine());
    add("update", "new updater");
    add("legacy.dat", "legacy new");
    add("same.dat", "same");
    add("gone/gone.dat", "gone new");
    const QByteArray files = QByteArray::fromStdString(updater::FormatReleaseFiles(release));
    QTest::newRow("the index completes an install older than the list knows") << files << true;
    QTest::newRow("no index: the list's files only, as ever") << QByteArray() << false;
    updater::ReleaseManifest other = release;
    other.version = "9.9.9.8";
    QTest::newRow("an index of another version is left aside")
        << QByteArray::fromStdString(updater::FormatReleaseFiles(other)) << false;
    updater::ReleaseManifest clash = release;
    clash.entries.push_back({"skin/default/skin.ini", 8, Sha("old skin")});
    QTest::newRow("an index naming a file the list's rules refuse is left aside whole")
        << QByteArray::fromStdString(updater::FormatReleaseFiles(clash)) << false;
}

void UpdaterSavingsTest::oldInstallEndsAsTheRelease() {
    QFETCH(QByteArray, files);
    QFETCH(bool, completed);
    QVERIFY(Write(Folder() + "/legacy.dat", "legacy old"));
    QVERIFY(Write(Folder() + "/same.dat", "same"));
    QVERIFY(QDir(Folder()).mkdir("gone"));
    Serve(Channel{Manifest(), {}, kOldEngine, TestServer::Status(404)});
    server_->Set(kFiles + "legacy.dat", TestServer::Ok("legacy new"));
    server_->Set(kFiles + "same.dat", TestServer::Ok("same"));
    server_->Set(kFiles + "gone/gone.dat", TestServer::Ok("gone new"));
    if (!files.isEmpty()) server_->Set(kFiles + updater::kReleaseFilesName, TestServer::Ok(files));
    server_->Set(wizardtest::kList, TestServer::Ok(kList));
    RunToTheEnd();
    QCOMPARE(Read(Folder() + "/legacy.dat"), completed ? QByteArray("legacy new") : QByteArray("legacy old"));
    QCOMPARE(QFile::exists(Folder() + "/gone/gone.dat"), completed);
    if (completed) QCOMPARE(Read(Folder() + "/gone/gone.dat"), QByteArray("gone new"));
    // Each file once: named by the list and the index alike, or installed as the index gives it.
    QCOMPARE(Fetches(kFiles + "engine.dll"), 1);
    QCOMPARE(Fetches(kFiles + "legacy.dat"), completed ? 1 : 0);
    QCOMPARE(Fetches(kFiles + "same.dat"), 0);
}

WIZARD_TEST_MAIN(UpdaterSavingsTest)
#include "UpdaterSavingsTest.moc"
