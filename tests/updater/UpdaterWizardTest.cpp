#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "DownloadControl.h"
#include "HttpText.h"
#include "InstallAccess.h"
#include "InstanceChannel.h"
#include "MessageBox.h"
#include "SeparatorLine.h"
#include "TestServer.h"
#include "Twips.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "UpdaterMain.h"
#include "WaitableProcess.h"
#include "WizardTestSupport.h"

namespace {

using wizardtest::kFiles;
using wizardtest::kList;
using wizardtest::Read;
using wizardtest::Tree;

}  // namespace

Q_DECLARE_METATYPE(TestServer::Answer)

class UpdaterWizardTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqTestClient")); }
    void init() { SetUpCase(0); }
    void cleanup() { TearDownCase(); }

    void windowFollowsItsTwipsLayout();
    void enterActsAsNextAndEscAsClose();
    void versionCheck_data();
    void versionCheck();
    void updateStopsTheClientAndReplacesEveryListedFile();
#ifndef Q_OS_WIN
    // Windows folds letter case in file and image names: the two names are one program there.
    void clientNamedInAnotherCaseKeepsRunning();
#endif
    void failedUpdateLeavesTheProgramFolderAsItWas();
    void folderTheUserCannotWriteStopsNothing();
    void withoutTheInstanceMarkNothingIsTouched();
    void progressShowsPercentOfSize();
    void lastFileFinishesTheSequenceAtOnce();
    void sessionEndAsksLikeEveryOtherClose();
    void closeCancelsTheFetchAndNoKeepsThePage();
    void closeBoxDuringFetchSendsNoCancel();
    void closeDuringTheCheckWaitsForIt();
    void finishStartsTheClientWithoutAsking();

private:
    // Next on the welcome page, with the given version list served.
    void RunCheck(const TestServer::Answer& list);
    // Next again on the offer page.
    void StartDownload();
    // A list naming one file that the server sends slowly, pausing pauseMs after its first bytes; the
    // fetch is under way on return.
    updater::DownloadControl* StartSlowFetch(int pauseMs);
};

void UpdaterWizardTest::RunCheck(const TestServer::Answer& list) {
    server_->Set(kList, list);
    WizardFixture::RunCheck();
    QCOMPARE(wizard_->step(), 1);
}

void UpdaterWizardTest::StartDownload() {
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
    Button(QStringLiteral("nextButton"))->click();
    QCOMPARE(wizard_->step(), 2);
    QVERIFY(Page(2)->isVisible());
    QVERIFY(!Button(QStringLiteral("nextButton"))->isVisible());
}

updater::DownloadControl* UpdaterWizardTest::StartSlowFetch(int pauseMs) {
    TestServer::Answer slow = TestServer::Ok(QByteArray(100000, 's'));
    slow.pauseAfter = 10;
    slow.pauseMs = pauseMs;
    server_->Set(kFiles + "slow.bin", slow);
    RunCheck(TestServer::Ok("9.9.9.9\r\nslow.bin"));
    StartDownload();
    auto* dl = wizard_->findChild<updater::DownloadControl*>("downloadControl");
    [&] { QTRY_VERIFY(dl->isDownloading()); }();
    return dl;
}

void UpdaterWizardTest::windowFollowsItsTwipsLayout() {
    OpenWizard();
    QCOMPARE(wizard_->windowTitle(), QStringLiteral("Velquist 升级更新"));
    QCOMPARE(wizard_->frameGeometry().size(), QSize(489, 320));  // 7335 x 4800 twips at 15 per pixel
    QVERIFY(!(wizard_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(wizard_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(wizard_->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(wizard_->minimumSize(), wizard_->maximumSize());

    const struct {
        const char* name;
        QRect pixels;
    } places[] = {
        {"bannerPicture", {0, 0, 136, 255}},      {"welcomePage", {144, 8, 329, 241}},
        {"finishPage", {144, 8, 329, 241}},       {"nextButton", {304, 264, 81, 25}},
        {"closeButton", {392, 264, 81, 25}},      {"finishButton", {392, 264, 81, 25}},
        {"separatorShadow", {144, 256, 329, 1}},  {"separatorHighlight", {144, 257, 329, 1}},
        {"welcomeTitleLabel", {16, 24, 225, 33}}, {"verdictLabel", {16, 112, 297, 65}},
        {"downloadControl", {16, 80, 297, 17}},   {"downloadStatusLabel", {16, 104, 193, 17}},
    };
    for (const auto& place : places) {
        auto* widget = wizard_->findChild<QWidget*>(QString::fromLatin1(place.name));
        QVERIFY2(widget, place.name);
        QCOMPARE(widget->geometry(), place.pixels);
    }
    QCOMPARE(wizard_->findChild<updater::SeparatorLine*>("separatorShadow")->color(),
             QColor(0x80, 0x80, 0x80));
    QCOMPARE(wizard_->findChild<updater::SeparatorLine*>("separatorHighlight")->color(), QColor(Qt::white));

    QVERIFY(Page(0)->isVisible());
    for (int i = 1; i < 4; ++i) QVERIFY(!Page(i)->isVisible());
    QVERIFY(!Button(QStringLiteral("finishButton"))->isVisible());
    QCOMPARE(Button(QStringLiteral("nextButton"))->text(), QStringLiteral("下一步(&N)"));
    QCOMPARE(Button(QStringLiteral("closeButton"))->text(), QStringLiteral("关闭(C)"));
    QCOMPARE(Button(QStringLiteral("finishButton"))->text(), QStringLiteral("完成(&O)"));
    QVERIFY(Button(QStringLiteral("nextButton"))->isDefault());

    const QFont title = Label(QStringLiteral("welcomeTitleLabel"))->font();
    QCOMPARE(title.family(), QStringLiteral("宋体"));
    QCOMPARE(title.pointSize(), 9);
    QVERIFY(title.bold());
    QVERIFY(!Label(QStringLiteral("welcomeHintLabel"))->font().bold());
    QCOMPARE(Label(QStringLiteral("welcomeTitleLabel"))->text(),
             QStringLiteral("欢迎使用Orrinda 在线自动升级程序！"));
    QCOMPARE(Label(QStringLiteral("finishHintLabel"))->text(),
             QStringLiteral("点击完成，退出本程序并启动Velquist."));
    QVERIFY(!Label(QStringLiteral("bannerPicture"))->pixmap().isNull());
    // The banner's background is the system's window colour, not the dialog's face colour.
    QCOMPARE(Label(QStringLiteral("bannerPicture"))->backgroundRole(), QPalette::Base);
    QVERIFY(Label(QStringLiteral("bannerPicture"))->autoFillBackground());
    QVERIFY(!wizard_->windowIcon().isNull());
}

void UpdaterWizardTest::enterActsAsNextAndEscAsClose() {
    server_->Set(kList, TestServer::Ok("1.2.0.7\r\nVelquist"));
    OpenWizard();
    QTest::keyClick(wizard_.get(), Qt::Key_Return);
    WaitForCheck();
    QCOMPARE(wizard_->step(), 1);
    QVERIFY(Page(1)->isVisible());
    QCOMPARE(Label(QStringLiteral("verdictLabel"))->text(), QStringLiteral("您的程序是最新版本，无需更新！"));

    QTest::keyClick(wizard_.get(), Qt::Key_Return);  // Next is hidden: nothing happens
    QCOMPARE(wizard_->step(), 1);

    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    QTest::keyClick(wizard_.get(), Qt::Key_Escape);
    const auto shown = velquist::MessageBox::LastShown();
    QVERIFY(shown);
    QCOMPARE(shown->text, QStringLiteral("是否确认退出？"));
    QCOMPARE(shown->title, QStringLiteral("升级更新"));
    QCOMPARE(shown->icon, QMessageBox::Question);
    QCOMPARE(shown->buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(wizard_->isVisible());
    QVERIFY(Page(1)->isVisible());
    QCOMPARE(wizard_->step(), 1);

    velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
    QTest::keyClick(wizard_.get(), Qt::Key_Escape);
    QVERIFY(!wizard_->isVisible());
}

void UpdaterWizardTest::versionCheck_data() {
    QTest::addColumn<bool>("clientPresent");
    QTest::addColumn<TestServer::Answer>("list");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("lines");

    const QString offered = QStringLiteral("已有更新版本的程序，请点击下一步，开始更新！");
    const QString upToDate = QStringLiteral("您的程序是最新版本，无需更新！");
    const QString poor = QStringLiteral("最新程序版本：网络连接不畅，请稍候");
    const QString installed = QStringLiteral("当前程序版本：1.2.0.7");
    using S = TestServer;

    QTest::newRow("equal version offers nothing")
        << true << S::Ok("1.2.0.7\r\nVelquist") << installed << "最新程序版本：1.2.0.7" << upToDate
        << QStringList{"1.2.0.7", "Velquist"};
    QTest::newRow("spaces around line 0 are shown but not compared")
        << true << S::Ok("  1.2.0.7 \r\nVelquist") << installed << "最新程序版本：  1.2.0.7 " << upToDate
        << QStringList{"  1.2.0.7 ", "Velquist"};
    QTest::newRow("newer version is offered")
        << true << S::Ok("1.2.0.10\r\nVelquist") << installed << "最新程序版本：1.2.0.10" << offered
        << QStringList{"1.2.0.10", "Velquist"};
    QTest::newRow("older version is offered too")
        << true << S::Ok("1.2.0.6\r\nVelquist") << installed << "最新程序版本：1.2.0.6" << offered
        << QStringList{"1.2.0.6", "Velquist"};
    QTest::newRow("negative words are a version")
        << true << S::Ok("1.2.-25536.-1\r\nVelquist") << installed << "最新程序版本：1.2.-25536.-1" << offered
        << QStringList{"1.2.-25536.-1", "Velquist"};
    QTest::newRow("unreadable installed version is unknown")
        << false << S::Ok("1.2.0.7\r\nVelquist") << "当前程序版本：未知"
        << "最新程序版本：1.2.0.7" << offered << QStringList{"1.2.0.7", "Velquist"};
    QTest::newRow("backslashes become slashes in the entries")
        << true << S::Ok("1.2.0.8\r\nSkin\\default\\Skin.ini") << installed << "最新程序版本：1.2.0.8"
        << offered << QStringList{"1.2.0.8", "Skin/default/Skin.ini"};
    QTest::newRow("trailing CR LF adds an empty entry")
        << true << S::Ok("2.0.0.0\r\nVelquist\r\n") << installed << "最新程序版本：2.0.0.0" << offered
        << QStringList{"2.0.0.0", "Velquist", ""};
    QTest::newRow("UTF-8 with byte-order mark")
        << true
        << S::Ok(
               "\xEF\xBB\xBF"
               "1.2.0.7\r\nVelquist")
        << installed << "最新程序版本：1.2.0.7" << upToDate << QStringList{"1.2.0.7", "Velquist"};
    QTest::newRow("redirect to the list on the portal is followed")
        << true << S::Redirect("/soft/Velquist/moved.ini") << installed << "最新程序版本：1.2.0.8" << offered
        << QStringList{"1.2.0.8", "Velquist"};
    // Whatever is not a version list is no answer: nothing is offered and the client is left alone.
    QTest::newRow("LF-only list is no list")
        << true << S::Ok("1.2.0.7\nVelquist") << installed << poor << QString() << QStringList{};
    QTest::newRow("line 0 with a backslash is no version")
        << true << S::Ok("1\\2\r\nVelquist") << installed << poor << QString() << QStringList{};
    QTest::newRow("a version of three numbers is no version")
        << true << S::Ok("2.0.0\r\nVelquist") << installed << poor << QString() << QStringList{};
    QTest::newRow("a list naming no file is no list")
        << true << S::Ok("1.2.0.8") << installed << poor << QString() << QStringList{};
    QTest::newRow("a list naming only an empty entry is no list")
        << true << S::Ok("1.2.0.8\r\n") << installed << poor << QString() << QStringList{};
    QTest::newRow("empty body") << true << S::Ok("") << installed << poor << QString() << QStringList{};
    QTest::newRow("HTTP 404 page is no list")
        << true << S::Status(404) << installed << poor << QString() << QStringList{};
    QTest::newRow("HTTP 500 page is no list")
        << true << S::Status(500) << installed << poor << QString() << QStringList{};
    TestServer::Answer silent;
    silent.silent = true;
    QTest::newRow("no answer at all") << true << silent << installed << poor << QString() << QStringList{};
    QTest::newRow("body over 1 MiB is refused")
        << true << S::Ok(QByteArray(1024 * 1024 + 1, 'x')) << installed << poor << QString() << QStringList{};
}

void UpdaterWizardTest::versionCheck() {
    QFETCH(bool, clientPresent);
    QFETCH(TestServer::Answer, list);
    QFETCH(QString, current);
    QFETCH(QString, latest);
    QFETCH(QString, verdict);
    QFETCH(QStringList, lines);

    if (!clientPresent) QVERIFY(QFile::remove(ClientPath()));
    server_->Set(kFiles + "moved.ini", TestServer::Ok("1.2.0.8\r\nVelquist"));
    // Only the silent server needs to run out of time; an answer may take its time on a loaded machine.
    updater::HttpText::setTimeoutForTesting(list.silent ? 500 : 20000);
    RunCheck(list);

    QVERIFY(Page(1)->isVisible());
    QVERIFY(!Page(0)->isVisible());
    QCOMPARE(Label(QStringLiteral("installedVersionLabel"))->text(), current);
    QCOMPARE(Label(QStringLiteral("latestVersionLabel"))->text(), latest);
    QCOMPARE(Label(QStringLiteral("verdictLabel"))->text(), verdict);
    QCOMPARE(Button(QStringLiteral("nextButton"))->isVisible(), verdict.startsWith(QStringLiteral("已有")));
    QStringList got;
    for (const auto& line : wizard_->session().listLines()) got << QString::fromStdString(line);
    QCOMPARE(got, lines);

    const QStringList requests = server_->Requests();
    const qsizetype fetched = requests.size();
    QVERIFY(fetched >= 1);
    const QString query = requests.first().section(QStringLiteral("?rNum="), 1);
    QVERIFY2(requests.first().startsWith(kList + "?rNum="), qPrintable(requests.first()));
    QVERIFY(query.toInt() >= 1 && query.toInt() <= 9999);

    // A second Next never runs the check again when nothing was offered.
    if (!Button(QStringLiteral("nextButton"))->isVisible()) {
        QTest::keyClick(wizard_.get(), Qt::Key_Return);
        QCOMPARE(server_->Requests().size(), fetched);
    }
}

void UpdaterWizardTest::updateStopsTheClientAndReplacesEveryListedFile() {
    // The running client: a long-running program under the client's name.
    QFile::remove(ClientPath());
    QVERIFY(QFile::copy(QStringLiteral(LONG_RUNNING_PROGRAM), ClientPath()));
    QFile::setPermissions(ClientPath(), QFile::permissions(ClientPath()) | QFile::ExeOwner);
    const QFileDevice::Permissions clientPermissions = QFile::permissions(ClientPath());
    // Another install's client, started first: a lookup by the image name alone would find it and stop it
    // instead of this folder's.
    QTemporaryDir otherInstall;
    QVERIFY(otherInstall.isValid());
    const QString otherClientPath = otherInstall.path() + "/" + clientName_;
    QVERIFY(QFile::copy(ClientPath(), otherClientPath));
    QProcess otherClient;
    otherClient.start(otherClientPath, {QStringLiteral("60")});
    QVERIFY(otherClient.waitForStarted());
    const auto endOtherClient = qScopeGuard([&otherClient] {
        otherClient.kill();
        otherClient.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(otherInstall.path() + "/client.pid").size() > 0, 10000);
    // Two clients of this folder: both hold its files, so both are stopped.
    QProcess client;
    client.start(ClientPath(), {QStringLiteral("60")});
    QVERIFY(client.waitForStarted());
    QProcess secondClient;
    secondClient.start(ClientPath(), {QStringLiteral("60")});
    QVERIFY(secondClient.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Read(Folder() + "/client.pid").count('\n') == 2, 10000);

    server_->Set(kFiles + clientName_, TestServer::Ok("new client"));
    server_->Set(kFiles + "Skin/default/Skin.ini", TestServer::Ok("new skin"));
    server_->Set(kFiles + "fresh/readme.txt", TestServer::Ok("in a folder made for it"));
    server_->Set(kFiles + "update", TestServer::Ok("new updater"));
    RunCheck(TestServer::Ok("9.9.9.9\r\n" + clientName_.toUtf8() +
                            "\r\nSkin\\default\\Skin.ini\r\nfresh/readme.txt\r\nupdate\r\n"));
    StartDownload();
    QVERIFY(client.waitForFinished(10000));
    QVERIFY(secondClient.waitForFinished(10000));

    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QCOMPARE(Status(), QStringLiteral("下载完成."));
    // The other install's client still runs: the same process.
    QCOMPARE(otherClient.state(), QProcess::Running);
    QCOMPARE(Read(otherInstall.path() + "/client.pid").trimmed(),
             QByteArray::number(otherClient.processId()));
    QVERIFY(!Page(2)->isVisible());
    QVERIFY(!Button(QStringLiteral("closeButton"))->isVisible());
    QVERIFY(Button(QStringLiteral("finishButton"))->isVisible());
    QVERIFY(!Button(QStringLiteral("nextButton"))->isVisible());
    QVERIFY(!wizard_->findChild<QWidget*>(QStringLiteral("downloadControl"))->isVisibleTo(Page(2)));

    QCOMPARE(Read(ClientPath()), QByteArray("new client"));
    QCOMPARE(QFile::permissions(ClientPath()), clientPermissions);
    QCOMPARE(Read(Folder() + "/Skin/default/Skin.ini"), QByteArray("new skin"));
    QCOMPARE(Read(Folder() + "/fresh/readme.txt"), QByteArray("in a folder made for it"));
    QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
    QVERIFY(!QFileInfo::exists(Folder() + "/.update-staging"));
    // The offered release's notes and the manifest first (this channel has neither: every file is fetched
    // whole), then the files in list order, the empty last entry skipped.
    QStringList requests;
    for (const QString& request : server_->Requests().mid(1)) requests << request.section('?', 0, 0);
    QCOMPARE(requests, (QStringList{kFiles + "Velquist_ver.notes", kFiles + "Velquist_ver.manifest",
                                    kFiles + clientName_, kFiles + "Skin/default/Skin.ini",
                                    kFiles + "fresh/readme.txt", kFiles + "update"}));
    QCOMPARE(wizard_->session().fileIndex(), 5);
}

#ifndef Q_OS_WIN
void UpdaterWizardTest::clientNamedInAnotherCaseKeepsRunning() {
    // Only the exact image name is the client: a program whose name differs in letter case is left alone.
    const QString otherCase = Folder() + "/" + clientName_.toUpper();
    QVERIFY(QFile::copy(QStringLiteral(LONG_RUNNING_PROGRAM), otherCase));
    QFile::setPermissions(otherCase, QFile::permissions(otherCase) | QFile::ExeOwner);
    QProcess other;
    other.start(otherCase, {QStringLiteral("30")});
    QVERIFY(other.waitForStarted());

    server_->Set(kFiles + "one.txt", TestServer::Ok("one"));
    RunCheck(TestServer::Ok("9.9.9.9\r\none.txt"));
    StartDownload();
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QCOMPARE(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}
#endif

void UpdaterWizardTest::failedUpdateLeavesTheProgramFolderAsItWas() {
    const QByteArray longName(300, 'n');
    struct Case {
        const char* why;
        QByteArray entry;
        TestServer::Answer answer;
        QString status;
    };
    TestServer::Answer cut = TestServer::Ok(QByteArray(200000, 'c'));
    cut.pauseAfter = 1000;
    cut.cutOff = true;
    TestServer::Answer silent;
    silent.silent = true;
    const Case cases[] = {
        {"HTTP 404", "gone.txt", TestServer::Status(404), QStringLiteral("不可下载文件")},
        {"HTTP 500", "broken.txt", TestServer::Status(500), QStringLiteral("不可下载文件")},
        {"redirect to another host is not followed", "moved.txt",
         TestServer::Redirect("http://localhost:{port}/soft/Velquist/update"), QStringLiteral("重定向")},
        {"empty body", "empty.txt", TestServer::Ok(""), QStringLiteral("没有字节返回")},
        {"body cut off mid-file", "cut.bin", cut, QStringLiteral("不明错误")},
        {"no answer at all", "silent.bin", silent, QStringLiteral("不明错误")},
        {"file that cannot be saved", longName, TestServer::Ok("x"), QStringLiteral("文件保存错误")},
        {"two missing folder levels", "a/b/c.txt", TestServer::Ok("x"), QStringLiteral("文件保存错误")},
        {"path that leaves the program folder", "Skin/../../escape.txt", TestServer::Ok("x"),
         QStringLiteral("文件路径无效，已停止更新：Skin/../../escape.txt")},
        {"absolute path", "/tmp/evil.txt", TestServer::Ok("x"),
         QStringLiteral("文件路径无效，已停止更新：/tmp/evil.txt")},
    };
    for (const Case& c : cases) {
        cleanup();
        init();
        const auto before = Tree(Folder());
        updater::DownloadControl::setTransferTimeoutForTesting(500);
        // A good file first: it must not reach the program folder when a later one fails.
        server_->Set(kFiles + "update", TestServer::Ok("new updater"));
        TestServer::Answer answer = c.answer;
        answer.head.replace("{port}", QByteArray::number(server_->Port()));
        server_->Set(kFiles + QString::fromUtf8(c.entry), answer);
        server_->Set(kFiles + "after.txt", TestServer::Ok("never fetched"));
        RunCheck(TestServer::Ok("9.9.9.9\r\nupdate\r\n" + c.entry + "\r\nafter.txt"));
        StartDownload();
        QTRY_COMPARE_WITH_TIMEOUT(Status(), c.status, 10000);
        QTest::qWait(300);  // nothing further may happen
        QVERIFY2(Status() == c.status, c.why);
        QVERIFY2(Page(2)->isVisible(), c.why);
        QVERIFY2(Button(QStringLiteral("closeButton"))->isVisible(), c.why);
        QVERIFY2(!Button(QStringLiteral("nextButton"))->isVisible(), c.why);
        QVERIFY2(!server_->Requests().contains(kFiles + "after.txt"), c.why);
        QVERIFY2(Tree(Folder()) == before, c.why);
    }
}

void UpdaterWizardTest::folderTheUserCannotWriteStopsNothing() {
    // A system install (an all-users install under Program Files, a package under /opt): the client keeps
    // running and nothing is fetched or staged. Windows asks to run the updater again as an administrator,
    // but only for a channel whose answers are authenticated (https here; a signed manifest in a build with
    // an update key), and waits for it: the client is started again by this updater, as this user, and only
    // once the elevated one has ended with an update.
    using platform::ElevatedStart;
    struct Case {
        const char* why;
        bool canElevate;  // Windows
        bool https;
        ElevatedStart answer;
        int elevatedExit;  // Started: the elevated copy's exit code
        QString status;    // empty: the window goes for the elevated copy
        bool asksElevation;
        bool clientStarted;
    };
    const QString packageManaged = QStringLiteral("此副本由软件包管理器升级。");
    const QString needsAdministrator = QStringLiteral("请由管理员升级此副本。");
    const Case cases[] = {
        {"Linux: the package manager's", false, true, ElevatedStart::Unavailable, 0, packageManaged, false,
         false},
        {"Windows: the user says no to the prompt", true, true, ElevatedStart::Declined, 0,
         needsAdministrator, true, false},
        {"Windows: the prompt cannot be shown", true, true, ElevatedStart::Failed, 0, needsAdministrator,
         true, false},
        {"Windows: a plain http channel nobody signed gets no administrator", true, false,
         ElevatedStart::Started, updater::kElevatedCopyUpdated, needsAdministrator, false, false},
        {"Windows: the elevated updater updated, this one starts the client", true, true,
         ElevatedStart::Started, updater::kElevatedCopyUpdated, QString(), true, true},
        {"Windows: the elevated updater ended without an update, no client is started", true, true,
         ElevatedStart::Started, updater::kElevatedCopyNotUpdated, QString(), true, false},
    };
    for (const Case& c : cases) {
        cleanup();
        init();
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
        // Up and running once it has noted its process id (slow to start under Wine).
        const QString pidFile = Folder() + "/client.pid";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
        const auto clientStarts = [&pidFile] { return Read(pidFile).count('\n'); };

        QStringList asked;
        std::vector<platform::ProcessHandle> elevatedCopies;
        const auto restore = qScopeGuard([] { updater::SetInstallAccessHooksForTesting({}); });
        updater::SetInstallAccessHooksForTesting(
            {[&](const std::string& folder) {
                 asked << QStringLiteral("writable? ") + QString::fromStdString(folder);
                 return false;
             },
             [&](const std::string& program, const std::string& parameters, const std::string& folder) {
                 asked << QStringLiteral("elevate ") + QString::fromStdString(program) + " " +
                              QString::fromStdString(parameters) + " in " + QString::fromStdString(folder);
                 if (c.answer != ElevatedStart::Started) return platform::ElevatedProcess{c.answer, {}};
                 // The elevated copy stands in as a program that ends by itself with the row's exit code.
                 return platform::ElevatedProcess{
                     c.answer, StartWaitable(LONG_RUNNING_PROGRAM, {"exit", std::to_string(c.elevatedExit)})};
             },
             [&] { return c.canElevate; }});
        server_->Set(kFiles + "one.txt", TestServer::Ok("one"));
        RunCheck(TestServer::Ok("9.9.9.9\r\none.txt"));
        if (c.https) updater::SetPortalBaseForTesting("https://127.0.0.1:" + std::to_string(server_->Port()));
        QSignalSpy ended(wizard_.get(), &updater::UpdateWizard::ended);
        const auto before = Tree(Folder());
        Button(QStringLiteral("nextButton"))->click();

        const QString folder = Folder();
        QStringList expected{QStringLiteral("writable? ") + folder};
        if (c.asksElevation)
            expected << QStringLiteral("elevate ") + QCoreApplication::applicationFilePath() +
                            " --elevated-for " + QString::number(QCoreApplication::applicationPid()) +
                            " in " + folder;
        QVERIFY2(asked == expected, qPrintable(asked.join(" | ")));
        if (c.status.isEmpty()) {
            QVERIFY2(!wizard_->isVisible(), c.why);
            // The window is gone, but this updater waits for the elevated one before it ends.
            QVERIFY2(ended.isEmpty(), c.why);
            QTRY_VERIFY2_WITH_TIMEOUT(ended.count() == 1, c.why, 20000);
            QVERIFY2(wizard_->session().hasUpdated() == c.clientStarted, c.why);
        } else {
            QVERIFY2(Status() == c.status, c.why);
            QVERIFY2(ended.isEmpty(), c.why);
            QVERIFY2(Button(QStringLiteral("closeButton"))->isVisible(), c.why);
        }
        if (c.clientStarted) {
            QTRY_VERIFY2_WITH_TIMEOUT(clientStarts() == 2, c.why, 10000);
            // The client this updater started ends with the case; its note goes with it.
            const QList<QByteArray> pids = Read(pidFile).split('\n');
            platform::ProcessHandle started = platform::ProcessHandle::OpenForTerminate(pids.at(1).toUInt());
            QVERIFY2(started.Terminate() && started.WaitGone(10000), c.why);
            QFile note(pidFile);
            QVERIFY(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
            note.write(pids.at(0) + '\n');
        } else {
            QTest::qWait(300);  // nothing further may happen
            QVERIFY2(clientStarts() == 1, c.why);
        }
        // An elevated copy may run as another account, which sees none of this user's clients: this updater
        // stopped them before it handed over. Where no copy took over, nothing was stopped.
        QVERIFY2((client.state() == QProcess::Running) == !c.status.isEmpty(), c.why);
        // Nothing after the check's list and the offered release's notes.
        QVERIFY2(server_->Requests().mid(2).isEmpty(), c.why);
        QVERIFY2(Tree(Folder()) == before, c.why);
    }
}

void UpdaterWizardTest::withoutTheInstanceMarkNothingIsTouched() {
    // No private runtime folder for the mark (here the place for it is a file): another updater of this
    // folder may be fetching into the staging folder right now, so this one recovers nothing, clears
    // nothing, stops nothing and updates nothing, and says why in its status line.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString notAFolder = runtime.path() + "/not-a-folder";
    QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const auto restoreEnvironment = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);
    });
    qputenv("XDG_RUNTIME_DIR", notAFolder.toUtf8());
    qputenv("TMPDIR", notAFolder.toUtf8());
    velquist::InstanceChannel channel(QStringLiteral("velquist-update"), Folder());
    const velquist::InstanceChannel::Claim claim = channel.claimOrHandOver();
    if (QSysInfo::productType() != QLatin1String("windows"))  // Windows keeps its mark in the session
        QCOMPARE(claim, velquist::InstanceChannel::Claim::Unavailable);

    // What another updater has in the staging folder while it downloads: a file that is half there.
    QVERIFY(QDir(Folder()).mkpath(".update-staging/files"));
    QFile staged(Folder() + "/.update-staging/files/one.txt");
    QVERIFY(staged.open(QIODevice::WriteOnly));
    staged.write("half of it");
    staged.close();
    const auto before = Tree(Folder());

    wizard_.reset();
    wizard_ = std::make_unique<updater::UpdateWizard>(
        updater::FolderClaimFor(velquist::InstanceChannel::Claim::Unavailable));
    wizard_->show();
    QCOMPARE(Tree(Folder()), before);
    server_->Set(kFiles + "one.txt", TestServer::Ok("one"));
    RunCheck(TestServer::Ok("9.9.9.9\r\none.txt"));
    Button(QStringLiteral("nextButton"))->click();
    QCOMPARE(Status(), QStringLiteral("升级程序可能已在运行，暂不升级。"));
    QTest::qWait(300);                              // nothing further may happen
    QVERIFY(server_->Requests().mid(2).isEmpty());  // the check's list and notes only
    QCOMPARE(Tree(Folder()), before);
    QVERIFY(Button(QStringLiteral("closeButton"))->isVisible());
}

void UpdaterWizardTest::progressShowsPercentOfSize() {
    const int total = 1572864;  // 1.5M
    TestServer::Answer big = TestServer::Ok(QByteArray(total, 'p'));
    big.pauseAfter = 717227;  // 0.456 of the whole
    big.pauseMs = 3000;
    server_->Set(kFiles + "big.bin", big);
    RunCheck(TestServer::Ok("9.9.9.9\r\nbig.bin"));
    int progress = 0;
    connect(wizard_->findChild<updater::DownloadControl*>("downloadControl"),
            &updater::DownloadControl::downloadProgress, this,
            [&progress](float&, const QVariant&, qint32) { ++progress; });
    StartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("46% of 1.5M"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QVERIFY(progress >= 2);
    QCOMPARE(Read(Folder() + "/big.bin").size(), total);
}

void UpdaterWizardTest::lastFileFinishesTheSequenceAtOnce() {
    server_->Set(kFiles + "one.txt", TestServer::Ok("one"));
    server_->Set(kFiles + "two.txt", TestServer::Ok("two"));
    RunCheck(TestServer::Ok("9.9.9.9\r\none.txt\r\ntwo.txt"));
    // Connected after the wizard's own handler: sees the state that handler leaves behind.
    QList<bool> finishedAtCompletion;
    connect(wizard_->findChild<updater::DownloadControl*>("downloadControl"),
            &updater::DownloadControl::downloadCompleted, this,
            [&](const QVariant&) { finishedAtCompletion << Page(3)->isVisibleTo(wizard_.get()); });
    StartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(finishedAtCompletion.size(), 2, 10000);
    // The first file waits for the pause before the next; the last one goes to the finish page in its event.
    QCOMPARE(finishedAtCompletion, (QList<bool>{false, true}));
    QCOMPARE(Status(), QStringLiteral("下载完成."));
    QCOMPARE(Read(Folder() + "/two.txt"), QByteArray("two"));
}

void UpdaterWizardTest::sessionEndAsksLikeEveryOtherClose() {
    server_->Set(kList, TestServer::Ok("1.2.0.8\r\nVelquist"));
    OpenWizard();
    Button(QStringLiteral("nextButton"))->click();
    WaitForCheck();

    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    QVERIFY(!wizard_->allowSessionEnd(true));
    const auto shown = velquist::MessageBox::LastShown();
    QVERIFY(shown);
    QCOMPARE(shown->text, QStringLiteral("是否确认退出？"));
    QVERIFY(wizard_->isVisible());
    QVERIFY(Page(1)->isVisible());
    QCOMPARE(wizard_->step(), 1);
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());

    velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
    QVERIFY(wizard_->allowSessionEnd(true));
    QVERIFY(!wizard_->isVisible());
}

void UpdaterWizardTest::closeCancelsTheFetchAndNoKeepsThePage() {
    const auto before = Tree(Folder());
    auto* dl = StartSlowFetch(1500);
    QVERIFY(dl->isDownloading());

    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    Button(QStringLiteral("closeButton"))->click();
    QVERIFY(velquist::MessageBox::LastShown());
    QVERIFY(wizard_->isVisible());
    QVERIFY(!dl->isDownloading());
    QCOMPARE(Status(), QStringLiteral("下载已取消."));
    QVERIFY(Page(2)->isVisible());
    QVERIFY(Button(QStringLiteral("closeButton"))->isVisible());
    QTest::qWait(2000);  // the server's rest would have arrived by now
    QVERIFY(Page(2)->isVisible());
    QCOMPARE(Tree(Folder()), before);

    velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
    Button(QStringLiteral("closeButton"))->click();
    QVERIFY(!wizard_->isVisible());
}

void UpdaterWizardTest::closeBoxDuringFetchSendsNoCancel() {
    auto* dl = StartSlowFetch(800);
    QVERIFY(dl->isDownloading());

    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    wizard_->close();
    QVERIFY(velquist::MessageBox::LastShown());
    QVERIFY(dl->isDownloading());
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QCOMPARE(Read(Folder() + "/slow.bin").size(), 100000);
}

void UpdaterWizardTest::closeDuringTheCheckWaitsForIt() {
    TestServer::Answer late = TestServer::Ok("1.2.0.8\r\nVelquist");
    late.pauseAfter = 0;
    late.pauseMs = 600;
    server_->Set(kList, late);
    OpenWizard();
    // The close request arrives while the check waits for its answer: it is taken up afterwards.
    bool askedWhileWaiting = true;
    QTimer::singleShot(100, wizard_.get(), [this, &askedWhileWaiting] {
        wizard_->close();
        askedWhileWaiting = velquist::MessageBox::LastShown().has_value();
    });
    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    Button(QStringLiteral("nextButton"))->click();
    WaitForCheck();
    QVERIFY(!askedWhileWaiting);
    QCOMPARE(Label(QStringLiteral("latestVersionLabel"))->text(), QStringLiteral("最新程序版本：1.2.0.8"));
    QTRY_VERIFY(velquist::MessageBox::LastShown());
    QVERIFY(wizard_->isVisible());
    QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
}

void UpdaterWizardTest::finishStartsTheClientWithoutAsking() {
    // The new client notes in "started" beside itself how many arguments it was started with.
    const QString marker = Folder() + "/started";
    const QByteArray newClient = Read(QStringLiteral(MARKER_PROGRAM));
    QVERIFY(newClient != "<unreadable>");
    server_->Set(kFiles + clientName_, TestServer::Ok(newClient));
    RunCheck(TestServer::Ok("9.9.9.9\r\n" + clientName_.toUtf8()));
    StartDownload();
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);

    QSignalSpy ended(wizard_.get(), &updater::UpdateWizard::ended);
    velquist::MessageBox::ClearShown();
    QTest::keyClick(Button(QStringLiteral("finishButton")), Qt::Key_Space);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!velquist::MessageBox::LastShown());
    QVERIFY(!wizard_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 5000);
    QCOMPARE(Read(marker).trimmed(), QByteArray("0"));  // started with no arguments
}

WIZARD_TEST_MAIN(UpdaterWizardTest)

#include "UpdaterWizardTest.moc"
