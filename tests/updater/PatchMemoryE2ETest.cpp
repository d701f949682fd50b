// The updater served a hostile patch for a large file, over http and for real: the patch is refused within
// twice the file's size and 64 MiB of memory, and the file is fetched whole. The updater is this test
// program again, in a process of its own so that its peak memory is its own: started with
// "--update-session", it runs the update session over the test's folder and server as the wizard does, and
// writes how it ended and the most memory it held to a file.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <string>

#include "DownloadControl.h"
#include "HostilePatch.h"
#include "PatchIndex.h"
#include "PeakMemory.h"
#include "ProgramFolder.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "TestServer.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"
#include "WizardTestSupport.h"

using wizardtest::kFiles;
using wizardtest::Noise;

namespace {

constexpr char kSessionArgument[] = "--update-session";
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kFileSize = 48 * kMiB;
// A child that has not ended by then never will: a whole update here takes seconds.
constexpr int kSessionCeilingMs = 100000;

std::string Sha(const QByteArray& bytes) {
    return updater::Sha256Hex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray Text(const std::string& s) { return QByteArray::fromStdString(s); }

// In the child: the update session over the program folder and portal the arguments name, as the wizard
// runs it (check, then download, with the folder's instance mark), to its end. Writes "<how it ended>\n<peak
// bytes>\n" to the result file.
//   --update-session <program folder> <portal> <client name> <result file>
int RunUpdateSession(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) return 2;
    velquist::SetProgramFolder(args[2].toStdString());
    updater::SetPortalBaseForTesting(args[3].toStdString());
    velquist::SetClientExeNameForTesting(args[4].toStdString());
    updater::DownloadControl download;
    updater::UpdateSession session(&download, updater::FolderClaim::Owner);
    QByteArray outcome = "no end";
    QObject::connect(&session, &updater::UpdateSession::checkFinished, &app, [&] {
        if (session.updateOffered()) {
            session.startDownload();
            return;
        }
        outcome = "no update offered";
        QCoreApplication::quit();
    });
    QObject::connect(&session, &updater::UpdateSession::finished, &app, [&] {
        outcome = "finished";
        QCoreApplication::quit();
    });
    QObject::connect(&session, &updater::UpdateSession::stopped, &app,
                     [&](updater::UpdateSession::StopReason reason, qint32 code, const QString& entry) {
                         outcome = "stopped " + QByteArray::number(int(reason)) + " " +
                                   QByteArray::number(code) + " " + entry.toUtf8();
                         QCoreApplication::quit();
                     });
    QTimer::singleShot(0, &session, &updater::UpdateSession::startCheck);
    app.exec();
    QFile result(args[5]);
    if (!result.open(QIODevice::WriteOnly)) return 3;
    result.write(outcome + "\n" + QByteArray::number(quint64(PeakMemoryOfThisProcess())) + "\n");
    return result.flush() ? 0 : 3;
}

}  // namespace

class PatchMemoryE2ETest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqPatchMemoryClient")); }
    void init() { SetUpCase(0); }
    void cleanup() { TearDownCase(); }

    void hostilePatchIsRefusedWithinTwiceTheFileAnd64MiBAndTheFileFetchedWhole();

private:
    int Fetches(const QString& path) const {
        int count = 0;
        for (const QString& request : server_->Requests()) count += request.section('?', 0, 0) == path;
        return count;
    }
};

void PatchMemoryE2ETest::hostilePatchIsRefusedWithinTwiceTheFileAnd64MiBAndTheFileFetchedWhole() {
    const QByteArray installed = Noise(kFileSize, 1);
    const QByteArray released = Noise(kFileSize, 2);
    QVERIFY(wizardtest::Write(Folder() + "/big.dat", installed));
    const QByteArray hostile = HostilePatch(kFileSize);
    QVERIFY(!hostile.isEmpty());

    const updater::PatchEntry patch{Sha(installed), Sha(released), static_cast<std::uint64_t>(hostile.size()),
                                    Sha(hostile)};
    server_->Set(wizardtest::kList, TestServer::Ok("9.9.9.9\r\nbig.dat"));
    server_->Set(kFiles + updater::kManifestName,
                 TestServer::Ok(Text(updater::FormatManifest(
                     {"9.9.9.9", {{"big.dat", static_cast<std::uint64_t>(kFileSize), Sha(released)}}}))));
    server_->Set(kFiles + updater::kPatchIndexName,
                 TestServer::Ok(Text(updater::FormatPatchIndex({"9.9.9.9", {patch}}))));
    const QString patchAddress = kFiles + QString::fromStdString(updater::PatchPath(patch));
    server_->Set(patchAddress, TestServer::Ok(hostile));
    server_->Set(kFiles + "big.dat", TestServer::Ok(released));

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString resultFile = scratch.filePath(QStringLiteral("result"));
    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(QCoreApplication::applicationFilePath(),
                  {QLatin1String(kSessionArgument), Folder(), server_->Base(), clientName_, resultFile});
    QVERIFY(updater.waitForStarted());
    // The server answers on this thread: wait with the event loop running.
    QVERIFY2(
        QTest::qWaitFor([&updater] { return updater.state() == QProcess::NotRunning; }, kSessionCeilingMs),
        "the updater did not end");
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    const QList<QByteArray> result = wizardtest::Read(resultFile).split('\n');
    QVERIFY(result.size() >= 2);
    QCOMPARE(result[0], QByteArray("finished"));

    // The patch was taken up, then refused; the file arrived whole and is the release's.
    QCOMPARE(Fetches(patchAddress), 1);
    QCOMPARE(Fetches(kFiles + "big.dat"), 1);
    QCOMPARE(QCryptographicHash::hash(wizardtest::Read(Folder() + "/big.dat"), QCryptographicHash::Sha256),
             QCryptographicHash::hash(released, QCryptographicHash::Sha256));

    const quint64 peak = result[1].toULongLong();
    const quint64 bound = 2 * kFileSize + 64 * kMiB;
    qInfo("peak memory of the updater: %llu MiB (bound %llu MiB)", peak / kMiB, bound / kMiB);
    QVERIFY2(peak > 0, "the updater's peak memory could not be read");
    QVERIFY2(peak <= bound, qPrintable(QStringLiteral("the updater peaked at %1 MiB").arg(peak / kMiB)));
}

int main(int argc, char* argv[]) {
    if (argc == 6 && std::strcmp(argv[1], kSessionArgument) == 0) return RunUpdateSession(argc, argv);
    wizardtest::UseTemporaryHome();
    QApplication app(argc, argv);
    PatchMemoryE2ETest test;
    return velquist::test::execWithReport(test, argc, argv);
}

#include "PatchMemoryE2ETest.moc"
