// The updater in a program folder this user cannot write, for real: the wizard asks for an elevated copy of
// itself (Windows: ShellExecuteEx "runas", which Wine runs without a prompt; Linux, which has no such
// request, through the test seam that starts the copy), waits for it, and starts the client only when the
// copy's exit code says it updated, as this process's own child. The elevated copy is this test program
// again: started with "--elevated-for", it runs the updater's real entry procedure on the test's folder
// and portal, and a timer presses its buttons.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ChannelSigner.h"
#include "InstallAccess.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "TestServer.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "UpdaterMain.h"
#include "WaitableProcess.h"
#include "WizardTestSupport.h"
#include "platform/process.h"

using wizardtest::kFiles;
using wizardtest::Read;
using wizardtest::Tree;

namespace {

// What the test hands its elevated copy, through the environment the copy inherits.
constexpr char kFolderVariable[] = "VQ_TEST_PROGRAM_FOLDER";
constexpr char kPortalVariable[] = "VQ_TEST_PORTAL";
constexpr char kClientVariable[] = "VQ_TEST_CLIENT_NAME";
constexpr char kKeyVariable[] = "VQ_TEST_UPDATE_KEY";
constexpr char kAnswerVariable[] = "VQ_TEST_ELEVATED_ANSWER";  // "update" or "close"

bool g_elevatedCopy = false;

// In the elevated copy: presses Next until the finish page, then Finish ("update"), or Close at once and
// Yes to the question ("close").
void DriveElevatedWizard() {
    if (!g_elevatedCopy) return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* wizard = qobject_cast<updater::UpdateWizard*>(window);
            if (!wizard || !wizard->isVisible()) continue;
            auto button = [wizard](const char* name) {
                auto* b = wizard->findChild<QPushButton*>(QLatin1String(name));
                return b && b->isVisible() && b->isEnabled() ? b : nullptr;
            };
            if (qgetenv(kAnswerVariable) == "close") {
                velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
                if (QPushButton* close = button("closeButton")) close->click();
            } else if (QPushButton* finish = button("finishButton")) {
                finish->click();
            } else if (QPushButton* next = button("nextButton")) {
                next->click();
            }
        }
    });
    timer->start(200);
}
Q_COREAPP_STARTUP_FUNCTION(DriveElevatedWizard)

QByteArray Text(const std::string& s) { return QByteArray::fromStdString(s); }

}  // namespace

class ElevationTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { SetUpCase(0); }
    void cleanup();

    void elevatedCopyDecidesWhetherTheClientStarts_data();
    void elevatedCopyDecidesWhetherTheClientStarts();
    void elevatedStartForAnotherProcessIsRefused();
    void clientOfTheFolderIsStoppedBeforeTheElevatedCopyStarts();

private:
    signer::SecretKey key_ = signer::SecretKey::Generate();
};

void ElevationTest::initTestCase() {
    SetUpClass(QStringLiteral("VqElevatedClient"));
    // Signed, so that the channel is one an administrator's rights may be asked for.
    updater::SetUpdatePublicKeyForTesting(key_.PublicKeyBase64());
}

void ElevationTest::cleanup() {
    updater::SetInstallAccessHooksForTesting({});
    TearDownCase();
}

void ElevationTest::elevatedCopyDecidesWhetherTheClientStarts_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("updated");
    QTest::newRow("the elevated copy updates: this updater starts the new client")
        << QByteArray("update") << true;
    QTest::newRow("the elevated copy is closed: no client starts") << QByteArray("close") << false;
}

void ElevationTest::elevatedCopyDecidesWhetherTheClientStarts() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, updated);

    // The new release's client is the marker program, which notes its start and its parent process.
    QFile marker(QStringLiteral(MARKER_PROGRAM));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray newClient = marker.readAll();
    updater::ReleaseManifest manifest;
    manifest.version = "9.9.9.9";
    manifest.entries.push_back({clientName_.toStdString(), std::uint64_t(newClient.size()),
                                updater::Sha256Hex(newClient.toStdString())});
    const QByteArray manifestText = Text(updater::FormatManifest(manifest));
    server_->Set(kFiles + "Velquist_ver.ini", TestServer::Ok("9.9.9.9\r\n" + clientName_.toUtf8()));
    server_->Set(kFiles + clientName_, TestServer::Ok(newClient));
    server_->Set(kFiles + updater::kManifestName, TestServer::Ok(manifestText));
    server_->Set(kFiles + updater::kSignatureName,
                 TestServer::Ok(Text(updater::ToBase64(key_.Sign(manifestText.toStdString())) + "\n")));

    for (const auto& [name, value] :
         {std::pair{kFolderVariable, Folder().toUtf8()}, std::pair{kPortalVariable, server_->Base().toUtf8()},
          std::pair{kClientVariable, clientName_.toUtf8()},
          std::pair{kKeyVariable, QByteArray::fromStdString(key_.PublicKeyBase64())},
          std::pair{kAnswerVariable, answer}})
        qputenv(name, value);

    // This user may not write the folder; the system's own request starts the elevated copy where there is
    // one (Windows), the seam where there is none (Linux).
    QStringList asked;
    updater::SetInstallAccessHooksForTesting(
        {[](const std::string&) { return false; },
         [&asked](const std::string& program, const std::string& parameters, const std::string& folder) {
             asked << QString::fromStdString(parameters);
             if (platform::CanStartElevated()) return platform::StartElevated(program, parameters, folder);
             const QStringList words = QString::fromStdString(parameters).split(QLatin1Char(' '));
             std::vector<std::string> args;
             for (const QString& word : words) args.push_back(word.toStdString());
             return platform::ElevatedProcess{platform::ElevatedStart::Started, StartWaitable(program, args)};
         },
         [] { return true; }});

    const auto before = Tree(Folder());
    RunCheck();
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
    QSignalSpy ended(wizard_.get(), &updater::UpdateWizard::ended);
    Button(QStringLiteral("nextButton"))->click();
    QCOMPARE(asked, QStringList{QStringLiteral("--elevated-for ") +
                                QString::number(QCoreApplication::applicationPid())});
    QVERIFY(!wizard_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 60000);
    QCOMPARE(wizard_->session().hasUpdated(), updated);

    const QString started = Folder() + "/started";
    if (!updated) {
        QTest::qWait(500);  // nothing further may happen
        QVERIFY(!QFile::exists(started));
        QCOMPARE(Tree(Folder()), before);
        return;
    }
    QCOMPARE(Read(ClientPath()), newClient);
    // Started by this updater, the one the user ran, with no arguments; the elevated copy started nothing.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Folder() + "/parent"), 20000);
    QTest::qWait(500);  // a second start, from anywhere, would show as a second line
    QCOMPARE(Read(started).count('\n'), 1);
    QCOMPARE(Read(started).trimmed(), QByteArray("0"));
    const QByteArray parent = Read(Folder() + "/parent").trimmed();
    if (platform::CanStartElevated())
        QCOMPARE(parent, QByteArray::number(QCoreApplication::applicationPid()));
    QVERIFY(!QFile::exists(Folder() + "/.update-staging"));
}

void ElevationTest::elevatedStartForAnotherProcessIsRefused() {
    // An elevated start names the updater that waits for it; any other process (here a program that is no
    // updater) is refused, and the copy touches nothing.
    QProcess other;
    other.start(QStringLiteral(LONG_RUNNING_PROGRAM), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted());
    const auto endOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished();
    });
    qputenv(kFolderVariable, Folder().toUtf8());
    qputenv(kPortalVariable, server_->Base().toUtf8());
    qputenv(kAnswerVariable, "update");
    const auto before = Tree(Folder());
    QProcess copy;
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--elevated-for"), QString::number(other.processId())});
    QVERIFY(copy.waitForFinished(30000));
    QCOMPARE(copy.exitCode(), updater::kElevatedCopyNotUpdated);
    QVERIFY(server_->Requests().isEmpty());
    QCOMPARE(Tree(Folder()), before);
}

void ElevationTest::clientOfTheFolderIsStoppedBeforeTheElevatedCopyStarts() {
    // An administrator's name and password typed in: the elevated copy runs as another account and sees none
    // of this user's clients as its own. This updater, which is the user, stops them before it hands over.
    QFile::remove(ClientPath());
    QVERIFY(QFile::copy(QStringLiteral(LONG_RUNNING_PROGRAM), ClientPath()));
    QFile::setPermissions(ClientPath(), QFile::permissions(ClientPath()) | QFile::ExeOwner);
    QProcess client;
    client.start(ClientPath(), {QStringLiteral("60")});
    QVERIFY(client.waitForStarted());
    const auto endClient = qScopeGuard([&client] {
        client.kill();
        client.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Folder() + "/client.pid").size() > 0, 10000);

    const QByteArray manifestText =
        Text(updater::FormatManifest({"9.9.9.9", {{"one.txt", 3, updater::Sha256Hex("one")}}}));
    server_->Set(kFiles + "Velquist_ver.ini", TestServer::Ok("9.9.9.9\r\none.txt"));
    server_->Set(kFiles + "one.txt", TestServer::Ok("one"));
    server_->Set(kFiles + updater::kManifestName, TestServer::Ok(manifestText));
    server_->Set(kFiles + updater::kSignatureName,
                 TestServer::Ok(Text(updater::ToBase64(key_.Sign(manifestText.toStdString())) + "\n")));
    std::optional<bool> runningAtHandOver;
    updater::SetInstallAccessHooksForTesting(
        {[](const std::string&) { return false; },
         [](const std::string&, const std::string&, const std::string&) {
             // The elevated copy stands in as a program that ends without an update.
             return platform::ElevatedProcess{
                 platform::ElevatedStart::Started,
                 StartWaitable(LONG_RUNNING_PROGRAM,
                               {"exit", std::to_string(updater::kElevatedCopyNotUpdated)})};
         },
         [] { return true; }});
    RunCheck();
    QSignalSpy ended(wizard_.get(), &updater::UpdateWizard::ended);
    connect(&wizard_->session(), &updater::UpdateSession::handedToElevatedCopy, this,
            [&] { runningAtHandOver = !client.waitForFinished(0); });
    Button(QStringLiteral("nextButton"))->click();
    QVERIFY(runningAtHandOver.has_value());
    QVERIFY(!*runningAtHandOver);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 20000);
}

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--elevated-for") == 0) {
        // The elevated copy: the updater's own entry procedure on the test's folder and portal.
        g_elevatedCopy = true;
        velquist::SetProgramFolder(qEnvironmentVariable(kFolderVariable).toStdString());
        updater::SetPortalBaseForTesting(qEnvironmentVariable(kPortalVariable).toStdString());
        velquist::SetClientExeNameForTesting(qEnvironmentVariable(kClientVariable).toStdString());
        if (!qEnvironmentVariableIsEmpty(kKeyVariable))
            updater::SetUpdatePublicKeyForTesting(qEnvironmentVariable(kKeyVariable).toStdString());
        return updater::updaterMain(argc, argv);
    }
    wizardtest::UseTemporaryHome();
    QApplication app(argc, argv);
    ElevationTest test;
    return velquist::test::execWithReport(test, argc, argv);
}

#include "ElevationTest.moc"
