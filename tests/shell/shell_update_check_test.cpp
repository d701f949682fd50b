// The client's scheduled update check, through the shell and against a real server on 127.0.0.1: a new
// version is announced once at the tray icon and stored, the same one not again, another one again; nothing
// is asked with UpdateCheck=0, nothing shown or stored without a tray; a failed or refused check is silent,
// logged, and waits for the next time; one request at a time.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <memory>

#include "ChannelSigner.h"
#include "ClientSettings.h"
#include "ConfigFile.h"
#include "HttpText.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "ProgramNames.h"
#include "ProgramPaths.h"
#include "ReleaseManifest.h"
#include "ReleaseNotes.h"
#include "RolloutGroup.h"
#include "RolloutStage.h"
#include "ScheduledUpdateCheck.h"
#include "ShellController.h"
#include "ShellTestEnv.h"
#include "SignatureCheck.h"
#include "TestServer.h"
#include "UpdateNotice.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace {

const QString kList = QStringLiteral("/soft/Velquist/Velquist_ver.ini");
const QString kChannel = QStringLiteral("/soft/Velquist/");

// A pace for the tests: the first check at once, the next one out of the test's reach.
const CheckIntervals kQuick{0ms, 1h, 1min};

QByteArray List(const char* version) {
    return QByteArray(version) + "\r\nVelquist\r\nSkin\\default\\Skin.ini";
}

// The shell with its tray icon on, and what the tray showed.
struct Shell {
    ShellController shell;
    QSignalSpy shown{&shell.tray(), &TrayIcon::messageShown};

    Shell() { shell.tray().setOn(true); }
    ~Shell() { shell.tray().setOn(false); }

    // Runs one check now and waits until it has ended (the timer armed for the next one).
    bool checkOnce() {
        ScheduledUpdateCheck& checks = shell.updateChecks();
        if (!checks.checkNow()) return false;
        return QTest::qWaitFor([&checks] { return !checks.isChecking(); }, 20000) && checks.isArmed();
    }
};

QString Notified() { return QString::fromStdString(ClientSettings::notifiedVersion()); }

// The requests of the check itself: the list and what vouches for it, without the stage and the notes an
// offered release brings along (their own test covers them).
qsizetype CheckRequests(const TestServer& server) {
    const QStringList requests = server.Requests();
    return std::count_if(requests.begin(), requests.end(), [](const QString& request) {
        return !request.contains(QLatin1String("Velquist_ver.stage")) &&
               !request.contains(QLatin1String("Velquist_ver.notes"));
    });
}

}  // namespace

class ShellUpdateCheckTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nextCheckStaysWithinTheSpread_data();
    void nextCheckStaysWithinTheSpread();
    void firstCheckComesAfterTheFirstInterval();
#ifndef VQ_BUILT_WITH_UPDATE_KEY
    // A build with an update key takes signed lists only (see the signed case).
    void newVersionIsAnnouncedOncePerVersion();
    void sameVersionAsInstalledIsNotAnnounced();
#endif
    void switchedOffAsksNothing();
#ifndef VQ_BUILT_WITH_UPDATE_KEY
    void withoutTrayNothingIsShownOrStored();
#endif
    void failedCheckIsSilentLoggedAndWaitsForTheNextTime_data();
    void failedCheckIsSilentLoggedAndWaitsForTheNextTime();
    void oneRequestAtATime();
    void clickOnNotificationStartsUpdater();
    void unstorableVersionIsNotClaimedStored();
#ifndef VQ_BUILT_WITH_UPDATE_KEY
    void noticeSaysTheFirstLineOfTheNotes();
    void stagedReleaseIsAnnouncedOnlyWithinTheShare();
#endif
    // Sets the update key for the rest of the run: last.
    void signedListIsAnnouncedOnlyWhenSigned_data();
    void signedListIsAnnouncedOnlyWhenSigned();

private:
    std::unique_ptr<TestServer> server_;
    QString folder_;
};

void ShellUpdateCheckTest::initTestCase() {
    test::quietPlatformWarnings();
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.update.info=true"));
    updater::HttpText::setTimeoutForTesting(2000);
}

void ShellUpdateCheckTest::init() {
    folder_ = test::newProgramFolder(QStringLiteral("检查 folder"), false);
    test::writeFile(folder_ + QStringLiteral("/config.ini"), "[Config]\r\nCloseType=0\r\n");
    server_ = std::make_unique<TestServer>();
    ScheduledUpdateCheck::setPortalBaseForTesting(server_->Base());
    ScheduledUpdateCheck::setIntervalsForTesting(kQuick);
    MainWindow::setTrayAvailableForTesting(true);
}

void ShellUpdateCheckTest::cleanup() {
    ScheduledUpdateCheck::setIntervalsForTesting(std::nullopt);
    ScheduledUpdateCheck::setPortalBaseForTesting(QString());
    MainWindow::setTrayAvailableForTesting(true);
    server_.reset();
}

void ShellUpdateCheckTest::nextCheckStaysWithinTheSpread_data() {
    QTest::addColumn<double>("r");
    QTest::addColumn<qint64>("expected");
    const qint64 day = 24 * 3600 * 1000;
    const qint64 tenMinutes = 10 * 60 * 1000;
    QTest::newRow("lowest draw: ten minutes early") << 0.0 << day - tenMinutes;
    QTest::newRow("middle draw: on the day") << 0.5 << day;
    QTest::newRow("highest draw: ten minutes late") << 1.0 << day + tenMinutes;
    QTest::newRow("a draw out of range stays at the edge") << 7.0 << day + tenMinutes;
}

void ShellUpdateCheckTest::nextCheckStaysWithinTheSpread() {
    QFETCH(double, r);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(nextCheckDelay(defaultCheckIntervals(), r).count()), expected);
    QCOMPARE(defaultCheckIntervals().first, std::chrono::milliseconds(5min));
}

void ShellUpdateCheckTest::firstCheckComesAfterTheFirstInterval() {
    ScheduledUpdateCheck::setIntervalsForTesting(std::nullopt);
    Shell s;
    ScheduledUpdateCheck& checks = s.shell.updateChecks();
    QVERIFY(!checks.isArmed());
    s.shell.startUpdateChecks();
    QVERIFY(checks.isArmed());
    QCOMPARE(checks.armedInterval(), std::chrono::milliseconds(5min));
    QVERIFY(server_->Requests().isEmpty());
}

#ifndef VQ_BUILT_WITH_UPDATE_KEY
void ShellUpdateCheckTest::newVersionIsAnnouncedOncePerVersion() {
    server_->Set(kList, TestServer::Ok(List("2026.12.0.2")));
    {
        Shell s;
        // The first check by the timer, as the client makes it; then the next one a period away.
        s.shell.startUpdateChecks();
        QTRY_COMPARE_WITH_TIMEOUT(s.shown.size(), 1, 20000);
        QCOMPARE(s.shown[0][0].toString(), QStringLiteral("Velquist 升级提示"));
        QCOMPARE(s.shown[0][1].toString(), QStringLiteral("发现新版本 2026.12.0.2，点击此处升级。"));
        QCOMPARE(Notified(), QStringLiteral("2026.12.0.2"));
        QTRY_VERIFY(s.shell.updateChecks().isArmed());
        QVERIFY(s.shell.updateChecks().armedInterval() >= nextCheckDelay(kQuick, 0.0));
        QVERIFY(s.shell.updateChecks().armedInterval() <= nextCheckDelay(kQuick, 1.0));
        // The same version at the next check: not again.
        QVERIFY(s.checkOnce());
        QCOMPARE(s.shown.size(), 1);
    }
    {
        // Nor after a restart of the client; a newer one is.
        Shell restarted;
        QVERIFY(restarted.checkOnce());
        QCOMPARE(restarted.shown.size(), 0);
        server_->Set(kList, TestServer::Ok(List("2026.12.0.3")));
        QVERIFY(restarted.checkOnce());
        QCOMPARE(restarted.shown.size(), 1);
        QCOMPARE(restarted.shown[0][1].toString(), QStringLiteral("发现新版本 2026.12.0.3，点击此处升级。"));
        QCOMPARE(Notified(), QStringLiteral("2026.12.0.3"));
    }
    QCOMPARE(CheckRequests(*server_), 4);
}
#endif

#ifndef VQ_BUILT_WITH_UPDATE_KEY
void ShellUpdateCheckTest::sameVersionAsInstalledIsNotAnnounced() {
    // The installed client: a program carrying the version resource of 1.2.0.7.
    QVERIFY(QFile::copy(QStringLiteral(VERSIONED_PROBE), QString::fromStdString(ClientExePath())));
    server_->Set(kList, TestServer::Ok(List("1.2.0.7")));
    Shell s;
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 0);
    QCOMPARE(Notified(), QString());
    // Any other version is an update, an older one included, as the updater offers it.
    server_->Set(kList, TestServer::Ok(List("1.2.0.6")));
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 1);
}
#endif

void ShellUpdateCheckTest::switchedOffAsksNothing() {
    test::writeFile(folder_ + QStringLiteral("/config.ini"), "[Config]\r\nUpdateCheck=0\r\n");
    server_->Set(kList, TestServer::Ok(List("2026.12.0.2")));
    QVERIFY(!ClientSettings::updateCheckEnabled());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("switched off")));
    Shell s;
    s.shell.startUpdateChecks();
    QVERIFY(!s.shell.updateChecks().isArmed());
    QTest::qWait(300);
    QVERIFY(server_->Requests().isEmpty());
    QCOMPARE(s.shown.size(), 0);
    QCOMPARE(Notified(), QString());
}

#ifndef VQ_BUILT_WITH_UPDATE_KEY
void ShellUpdateCheckTest::withoutTrayNothingIsShownOrStored() {
    server_->Set(kList, TestServer::Ok(List("2026.12.0.2")));
    MainWindow::setTrayAvailableForTesting(false);
    Shell s;
    QVERIFY(s.checkOnce());
    QCOMPARE(CheckRequests(*server_), 1);
    QCOMPARE(s.shown.size(), 0);
    QCOMPARE(Notified(), QString());
    // The tray coming back later: the version is still news.
    MainWindow::setTrayAvailableForTesting(true);
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 1);
}
#endif

void ShellUpdateCheckTest::failedCheckIsSilentLoggedAndWaitsForTheNextTime_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("refused by the server (404)") << 0;
    QTest::newRow("an HTML page instead of a list") << 1;
    QTest::newRow("a list cut before its end") << 2;
    QTest::newRow("no server at the address") << 3;
    QTest::newRow("a server that never answers") << 4;
}

void ShellUpdateCheckTest::failedCheckIsSilentLoggedAndWaitsForTheNextTime() {
    QFETCH(int, answer);
    TestServer::Answer served = TestServer::Ok(List("2026.12.0.2"));
    if (answer == 0) served = TestServer::Status(404);
    if (answer == 1) served = TestServer::Ok("<html><body>2026.12.0.2</body></html>");
    if (answer == 2) served.cutAt = 10;
    if (answer == 4) served.silent = true;
    server_->Set(kList, served);
    if (answer == 3) {
        const QString gone = server_->Base();
        server_.reset();
        ScheduledUpdateCheck::setPortalBaseForTesting(gone);
    }
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("scheduled update check failed")));
    Shell s;
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 0);
    QCOMPARE(Notified(), QString());
    QVERIFY(!MessageBox::LastShown().has_value());
    // The next time is the usual one: no retry at once.
    QVERIFY(s.shell.updateChecks().armedInterval() >= nextCheckDelay(kQuick, 0.0));
    if (server_) QCOMPARE(server_->Requests().size(), 1);
}

void ShellUpdateCheckTest::oneRequestAtATime() {
    TestServer::Answer slow = TestServer::Ok(List("2026.12.0.2"));
    slow.pauseAfter = 0;
    slow.pauseMs = 500;
    server_->Set(kList, slow);
    Shell s;
    ScheduledUpdateCheck& checks = s.shell.updateChecks();
    QVERIFY(checks.checkNow());
    QVERIFY(checks.isChecking());
    QVERIFY(!checks.isArmed());
    QVERIFY(!checks.checkNow());
    QTRY_VERIFY_WITH_TIMEOUT(!checks.isChecking(), 20000);
    QVERIFY(checks.isArmed());
    QCOMPARE(CheckRequests(*server_), 1);
}

void ShellUpdateCheckTest::clickOnNotificationStartsUpdater() {
    const QString marker = folder_ + QStringLiteral("/started.txt");
    const QString updater = folder_ + QLatin1Char('/') + QString::fromStdString(UpdaterExeName());
    // The menu test's stand-in updater: notes its start in started.txt of its working folder.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/" FAKE_UPDATER_FILE_NAME),
                        updater));
    Shell s;
    emit s.shell.tray().icon().messageClicked();
    QTRY_VERIFY(QFile::exists(marker));
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(),
             QStringLiteral("0 ") + QDir::toNativeSeparators(folder_));
    QVERIFY(!MessageBox::LastShown().has_value());
}

void ShellUpdateCheckTest::unstorableVersionIsNotClaimedStored() {
    // A config.ini that cannot be replaced (a folder in its place), in a program folder that takes new
    // files (so no per-user copy takes over): the version is shown, and not claimed stored.
    const QString config = folder_ + QStringLiteral("/config.ini");
    QVERIFY(QFile::remove(config));
    QVERIFY(QDir().mkpath(config));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("could not be stored")));
    Shell s;
    s.shell.announceUpdate(QStringLiteral("2026.12.0.2"));
    QCOMPARE(s.shown.size(), 1);
    QVERIFY(!ClientSettings::setNotifiedVersion("2026.12.0.2"));
    QCOMPARE(Notified(), QString());
}

void ShellUpdateCheckTest::signedListIsAnnouncedOnlyWhenSigned_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<bool>("announced");
    QTest::newRow("signed by the key: announced") << QString() << true;
    QTest::newRow("signed by another key: refused") << QStringLiteral("other key") << false;
    QTest::newRow("no signature: refused") << QStringLiteral("no signature") << false;
    QTest::newRow("older than installed: refused") << QStringLiteral("older") << false;
}

void ShellUpdateCheckTest::signedListIsAnnouncedOnlyWhenSigned() {
    QFETCH(QString, spoil);
    QFETCH(bool, announced);
    static const signer::SecretKey key = signer::SecretKey::Generate();
    static const signer::SecretKey otherKey = signer::SecretKey::Generate();
    updater::SetUpdatePublicKeyForTesting(key.PublicKeyBase64());

    // The installed client: version 1.2.0.7.
    QVERIFY(QFile::copy(QStringLiteral(VERSIONED_PROBE), QString::fromStdString(ClientExePath())));
    const std::string version = spoil == QLatin1String("older") ? "1.2.0.6" : "9.9.9.9";
    const QByteArray files[] = {"new client", "new skin"};
    updater::ReleaseManifest manifest{version, {}};
    const char* names[] = {"Velquist", "Skin/default/Skin.ini"};
    for (int i = 0; i < 2; ++i) {
        manifest.entries.push_back(
            {names[i], std::uint64_t(files[i].size()), updater::Sha256Hex(files[i].toStdString())});
        server_->Set(kChannel + QString::fromLatin1(names[i]), TestServer::Ok(files[i]));
    }
    const std::string text = updater::FormatManifest(manifest);
    const signer::SecretKey& signing = spoil == QLatin1String("other key") ? otherKey : key;
    server_->Set(kList, TestServer::Ok(List(version.c_str())));
    server_->Set(kChannel + QString::fromLatin1(updater::kManifestName),
                 TestServer::Ok(QByteArray::fromStdString(text)));
    if (spoil != QLatin1String("no signature")) {
        server_->Set(kChannel + QString::fromLatin1(updater::kSignatureName),
                     TestServer::Ok(QByteArray::fromStdString(updater::ToBase64(signing.Sign(text)) + "\n")));
    }
    if (!announced)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("version list refused")));
    Shell s;
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), announced ? 1 : 0);
    QCOMPARE(Notified(), announced ? QString::fromStdString(version) : QString());
    QCOMPARE(CheckRequests(*server_), 3);
}

#ifndef VQ_BUILT_WITH_UPDATE_KEY
void ShellUpdateCheckTest::noticeSaysTheFirstLineOfTheNotes() {
    server_->Set(kList, TestServer::Ok(List("2026.12.0.3")));
    server_->Set(kChannel + updater::kReleaseNotesName,
                 TestServer::Ok(QByteArray::fromStdString(updater::FormatReleaseNotes(
                     {{"2026.12.0.3", "\n## Faster [downloads](https://portal.example/news)\n- patches"},
                      {"2026.12.0.2", "older"}}))));
    Shell s;
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 1);
    QCOMPARE(s.shown[0][1].toString(),
             QStringLiteral("发现新版本 2026.12.0.3，点击此处升级。\nFaster downloads"));
}

// The install's group number is drawn at its first check and kept in config.ini; the notice follows the
// stage with it: held back outside the share, shown once the share is widened to it, and never after a halt.
void ShellUpdateCheckTest::stagedReleaseIsAnnouncedOnlyWithinTheShare() {
    QVERIFY(!RolloutGroup::stored());
    server_->Set(kList, TestServer::Ok(List("2026.12.0.3")));
    Shell s;
    QVERIFY(s.checkOnce());
    const std::optional<int> group = RolloutGroup::stored();
    QVERIFY(group && *group >= 0 && *group < 100);
    QVERIFY(ReadIni("Config", "RolloutGroup", ConfigIniPath()) == std::to_string(*group));
    QCOMPARE(s.shown.size(), 1);  // no stage: offered to all
    // A garbage number is drawn again; a kept one stays.
    WriteConfigIni("Config", "NotifiedVersion", "");
    WriteConfigIni("Config", "RolloutGroup", "x");
    const auto stage = [this](int share) {
        server_->Set(
            kChannel + updater::kRolloutStageName,
            TestServer::Ok(QByteArray::fromStdString(updater::FormatRolloutStage({"2026.12.0.3", share}))));
    };
    stage(0);
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 1);
    const std::optional<int> drawn = RolloutGroup::stored();
    QVERIFY(drawn);
    stage(*drawn);  // the share ends just below this install
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 1);
    QCOMPARE(RolloutGroup::stored(), drawn);
    stage(*drawn + 1);  // widened to it
    QVERIFY(s.checkOnce());
    QCOMPARE(s.shown.size(), 2);
}
#endif

VQ_SHELL_TEST_MAIN(ShellUpdateCheckTest)
#include "shell_update_check_test.moc"
