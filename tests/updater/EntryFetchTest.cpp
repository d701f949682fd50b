// How one entry is obtained, against a real server on 127.0.0.1: not at all when installed as described,
// from an earlier run's copy, from a patch, or whole; a file that is not the one described is fetched once
// more and then fails; cuts on the way are retried a bounded number of times.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "BinaryPatch.h"
#include "DownloadControl.h"
#include "EntryFetch.h"
#include "PatchIndex.h"
#include "ProgramFolder.h"
#include "SignatureCheck.h"
#include "StagedUpdate.h"
#include "TestServer.h"
#include "UpdateTarget.h"
#include "WizardTestSupport.h"

using updater::EntryFetch;
using wizardtest::kFiles;
using wizardtest::Noise;
using wizardtest::Read;
using wizardtest::Write;

namespace {

// These are the installed version's bytes; New() keeps the size of 100000 and all but four bytes
// at offset 50000.
const QByteArray kOld = Noise(100000, 3);

QByteArray New() {
    QByteArray bytes = kOld;
    bytes.replace(50000, 4, "new!");
    return bytes;
}

// Returns size and SHA-256 hex together, the form that both the plan and the patch index take.
updater::FileDigest Digest(const QByteArray& bytes) {
    return {static_cast<std::uint64_t>(bytes.size()), updater::Sha256Hex(bytes.toStdString())};
}

// What the channel and the program folder hold for the entry "engine.dll".
struct Setup {
    TestServer::Answer served;                // the whole file's answer
    bool described = true;                    // a manifest gives New()'s size and SHA-256
    QByteArray installed;                     // empty: none
    QByteArray kept;                          // staged whole by an earlier run; empty: none
    std::optional<TestServer::Answer> patch;  // served and indexed as the patch from kOld to New()
};

}  // namespace

// Setup and Outcome must be metatypes to serve as QTest data columns and to be read back from the
// QSignalSpy with value<>().
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(EntryFetch::Outcome)

class EntryFetchTest : public QObject {
    Q_OBJECT

private slots:
    // Shortens the pause between retries so that the rows with cut answers end well within their
    // timeout.
    void initTestCase() { EntryFetch::setRetryPauseForTesting(10); }
    void obtainsTheEntryTheCheapestWay_data();
    void obtainsTheEntryTheCheapestWay();
    void unsafeEntryIsRefusedBeforeAnyRequest();
};

void EntryFetchTest::obtainsTheEntryTheCheapestWay_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<EntryFetch::Outcome>("outcome");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<int>("wholeFetches");
    QTest::addColumn<QByteArray>("staged");  // what the staging folder holds at the end; empty: nothing
    // One patch from kOld to New() serves both patch rows; the optional is dereferenced without a
    // check.
    const QByteArray patch =
        QByteArray::fromStdString(*updater::MakePatch(kOld.toStdString(), New().toStdString()));
    // The cut answer breaks off after 30000 of its 100000 bytes, every time it is served.
    TestServer::Answer cut = TestServer::Ok(New());
    cut.cutAt = 30000;
    // This copy adds an ETag and is cut only on its first serving, so the second request, counted
    // as the resume, can finish.
    TestServer::Answer cutOnce = cut;
    cutOnce.etag = "\"new\"";
    cutOnce.cutTimes = 1;
    // It has the same 100000 bytes of size as New(), so only the SHA-256 tells it apart.
    const TestServer::Answer wrong = TestServer::Ok(Noise(100000, 9));
    QByteArray corrupt = patch;
    // The index at 491 is built from this corrupt body, so the patch matches its own digest and
    // the failure has to show when it is applied or when the result is checked.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    using O = EntryFetch::Outcome;

    // The installed copy equals the described one, so nothing is requested and the staging folder
    // stays empty.
    QTest::newRow("installed as described: skipped, nothing fetched")
        << Setup{TestServer::Ok(New()), true, New(), {}, {}} << O::Skipped << 0 << 0 << QByteArray();
    QTest::newRow("kept whole by an earlier run: obtained, nothing fetched")
        << Setup{TestServer::Ok(New()), true, kOld, New(), {}} << O::Obtained << 0 << 0 << New();
    // Both the kept and the installed copy are kOld and no patch is indexed, so only one whole
    // fetch can give New().
    QTest::newRow("a kept copy that is not the one described is fetched")
        << Setup{TestServer::Ok(New()), true, kOld, kOld, {}} << O::Obtained << 0 << 1 << New();
    QTest::newRow("a patch of the installed copy: made, not fetched whole")
        << Setup{TestServer::Ok(New()), true, kOld, {}, TestServer::Ok(patch)} << O::Obtained << 0 << 0
        << New();
    QTest::newRow("a corrupt patch: fetched whole")
        << Setup{TestServer::Ok(New()), true, kOld, {}, TestServer::Ok(corrupt)} << O::Obtained << 0 << 1
        << New();
    QTest::newRow("whole, as described")
        << Setup{TestServer::Ok(New()), true, {}, {}, {}} << O::Obtained << 0 << 1 << New();
    QTest::newRow("not described: taken as it comes")
        << Setup{wrong, false, {}, {}, {}} << O::Obtained << 0 << 1 << wrong.body;
    // The first answer fails the SHA-256 check and one more fetch is made; the second failure ends
    // the entry with kHttpError and leaves nothing staged.
    QTest::newRow("whole in one answer but not the one described: fetched once more, then failed")
        << Setup{wrong, true, {}, {}, {}} << O::Failed << qint32(updater::DownloadControl::kHttpError) << 2
        << QByteArray();
    QTest::newRow("cut once: resumed") << Setup{cutOnce, true, {}, {}, {}} << O::Obtained << 0 << 2 << New();
    // The count is the first try plus kRetries retries, each of which is cut at 30000 bytes.
    QTest::newRow("cut every time: three retries, then failed")
        << Setup{cut, true, {}, {}, {}} << O::Failed << qint32(updater::DownloadControl::kUnexplained)
        << 1 + EntryFetch::kRetries << QByteArray();
}

// Each row gets a fresh folder, server and staging area; the row then waits for the single ended
// signal and compares the outcome, the code, the number of whole-file requests and the staged
// bytes.
void EntryFetchTest::obtainsTheEntryTheCheapestWay() {
    QFETCH(Setup, setup);
    QFETCH(EntryFetch::Outcome, outcome);
    QFETCH(qint32, code);
    QFETCH(int, wholeFetches);
    QFETCH(QByteArray, staged);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    velquist::SetProgramFolder(folder.path().toStdString());
    TestServer server;
    updater::SetPortalBaseForTesting(server.Base().toStdString());
    server.Set(kFiles + "engine.dll", setup.served);
    // The index holds no patches unless the row brings one.
    updater::PatchIndex index{"9.9.9.9", {}};
    if (setup.patch) {
        const updater::FileDigest digest = Digest(setup.patch->body);
        // The entry leads from kOld's digest to New()'s, with the patch body's own size and
        // digest, and the body is served at the path PatchPath derives from that entry.
        index.patches.push_back({Digest(kOld).sha256, Digest(New()).sha256, digest.size, digest.sha256});
        server.Set(kFiles + QString::fromStdString(updater::PatchPath(index.patches.back())), *setup.patch);
    }
    if (!setup.installed.isEmpty()) QVERIFY(Write(folder.path() + "/engine.dll", setup.installed));

    updater::StagedUpdate stage(folder.path().toStdString());
    // Begin must come first, because StagingFolder is read after it; a kept copy goes where an
    // earlier run would have left it, under files/.
    QVERIFY(stage.Begin("9.9.9.9"));
    const QString stagedFile = QString::fromStdString(stage.StagingFolder()) + "/files/engine.dll";
    if (!setup.kept.isEmpty()) QVERIFY(Write(stagedFile, setup.kept));

    EntryFetch::Plan plan;
    plan.entry = "engine.dll";
    if (setup.described) {
        const updater::FileDigest digest = Digest(New());
        plan.described = updater::ManifestEntry{"engine.dll", digest.size, digest.sha256};
    }
    // The plan's digests mirror what was written to disk; an empty row field leaves the matching
    // plan field unset.
    if (!setup.installed.isEmpty()) plan.installed = Digest(setup.installed);
    if (!setup.kept.isEmpty()) plan.kept = Digest(setup.kept);
    plan.patches = &index;

    updater::DownloadControl download;
    EntryFetch fetch(&download);
    QSignalSpy ended(&fetch, &EntryFetch::ended);
    fetch.start(plan, &stage);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    QCOMPARE(ended[0][0].value<EntryFetch::Outcome>(), outcome);
    QCOMPARE(ended[0][1].value<qint32>(), code);
    QVERIFY(!fetch.isRunning());
    int whole = 0;
    // The query part is cut off so that whole-file requests with parameters still count; patch
    // requests have another path and are not counted.
    for (const QString& request : server.Requests())
        whole += request.section('?', 0, 0) == kFiles + "engine.dll";
    QCOMPARE(whole, wholeFetches);
    // Skipped and failed rows must leave no staged file at all.
    if (staged.isEmpty()) {
        QVERIFY(!QFile::exists(stagedFile));
    } else {
        QCOMPARE(Read(stagedFile), staged);
    }
    // This is checked again after the other comparisons, so that a second ended emitted meanwhile
    // is caught.
    QCOMPARE(ended.count(), 1);  // one outcome per start
}

void EntryFetchTest::unsafeEntryIsRefusedBeforeAnyRequest() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    velquist::SetProgramFolder(folder.path().toStdString());
    TestServer server;
    updater::SetPortalBaseForTesting(server.Base().toStdString());
    updater::StagedUpdate stage(folder.path().toStdString());
    QVERIFY(stage.Begin("9.9.9.9"));
    updater::DownloadControl download;
    EntryFetch fetch(&download);
    QSignalSpy ended(&fetch, &EntryFetch::ended);
    EntryFetch::Plan plan;
    // An entry that climbs out of the folder is answered Unsafe, without any request reaching the
    // server.
    plan.entry = "../outside.txt";
    fetch.start(plan, &stage);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended[0][0].value<EntryFetch::Outcome>(), EntryFetch::Outcome::Unsafe);
    QVERIFY(server.Requests().isEmpty());
}

int main(int argc, char* argv[]) {
    wizardtest::UseTemporaryHome();
    QApplication app(argc, argv);
    EntryFetchTest test;
    return velquist::test::execWithReport(test, argc, argv);
}

#include "EntryFetchTest.moc"
