// The updater against servers and networks as users meet them: chunked, gzip and cut answers, lying
// lengths, stalls, HTML pages, redirections, TLS and a proxy. Whatever the server does, the wizard reports
// what happened and the program folder is the old install or the new one, never a mix.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

#include "DownloadControl.h"
#include "HttpText.h"
#include "LoggingProxy.h"
#include "MessageBox.h"
#include "NetworkRules.h"
#include "TestServer.h"
#include "Twips.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "WizardGeometry.h"
#include "WizardTestSupport.h"

using wizardtest::Read;
using wizardtest::Tree;

namespace {

using wizardtest::kFiles;
using wizardtest::kList;
using wizardtest::kPoorConnection;

// What the user is left with.
enum class Outcome {
    NothingOffered,  // the check shows the poor-connection message; nothing is offered or fetched
    Stalled,         // the download stops on page 2 with a message; the program folder is as it was
    Installed,       // the finish page; the new files are in place
    Unfinished,      // neither within the time allowed: the sequence hangs, which no row expects
};

using Answers = QList<QPair<QString, TestServer::Answer>>;

// What a killed or thwarted run left of a partial download of an older file before the newer one is fetched.
enum class LeftBehind {
    EarlierUpdatersRecord,  // the old file's start under a record naming the new file's ETag, as an updater
                            // that wrote the record before emptying the data left it when cut in between
    DataWithoutRecord,   // the old file's start alone: cut after the record went, before the data was emptied
    DataNotEmptiedOnce,  // the old file's start, which could not be emptied (a scanner holding it) once
};

TestServer::Answer With(TestServer::Answer answer, void (*change)(TestServer::Answer&)) {
    change(answer);
    return answer;
}

}  // namespace

Q_DECLARE_METATYPE(TestServer::Answer)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(LeftBehind)

class UpdaterServerTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqTestClient")); }
    void init() { SetUpCase(1000); }
    void cleanup();

    void serverBehaviour_data();
    void serverBehaviour();
    void everyRequestAsksForTheBodyAsStored();
    void enterPressesTheFocusedButton();
    void serverTextIsShownAsPlainText();
    void frameMarginsCountOnlyWhenPlausible_data();
    void frameMarginsCountOnlyWhenPlausible();
    void interruptedDownloadIsClearedAtStart();
    void partialAnswerToEveryRequestFailsAtOnce_data();
    void partialAnswerToEveryRequestFailsAtOnce();
    void resumesOnlyOnAValidatorItCanTrust_data();
    void resumesOnlyOnAValidatorItCanTrust();
    void resumeNeverSplicesTwoFiles_data();
    void resumeNeverSplicesTwoFiles();
    void httpsNeverIgnoresCertificateErrors_data();
    void httpsNeverIgnoresCertificateErrors();
#ifndef Q_OS_WIN
    // Windows keeps its proxy in the user's Internet Settings, shared by every program of the account
    // rather than set per process as http_proxy is: that proxy is tested end to end under Wine, in a prefix
    // of its own (updater_wine_e2e_proxy).
    void systemProxyCarriesEveryRequest();
#endif

private:
    // Runs the check against the list served and, when an update is offered, the download; returns what
    // the user is left with.
    Outcome RunUpdate();
    // One fetch by the download control on its own: 0 when it completed, else its failure code (-1: neither
    // within the time allowed).
    int FetchOnce(updater::DownloadControl& download);
    // Makes a certificate with openssl: self-signed, or signed by the authority made first.
    QString MakeCertificate(const QString& name, const QString& host, bool byAuthority);

    std::unique_ptr<QTemporaryDir> madeHere_;  // the certificates' folder when the test makes them
    QString certificates_;                     // where the certificates are; empty until there are some
};

void UpdaterServerTest::cleanup() {
    TearDownCase();
    updater::setExtraCaCertificatesForTesting({});
}

Outcome UpdaterServerTest::RunUpdate() {
    RunCheck();
    if (!Button(QStringLiteral("nextButton"))->isVisible()) return Outcome::NothingOffered;
    Button(QStringLiteral("nextButton"))->click();
    if (!QTest::qWaitFor([this] { return Page(3)->isVisible() || wizard_->session().isStalled(); }, 10000))
        return Outcome::Unfinished;
    QTest::qWait(200);  // nothing further may happen
    return Page(3)->isVisible() ? Outcome::Installed : Outcome::Stalled;
}

void UpdaterServerTest::serverBehaviour_data() {
    QTest::addColumn<TestServer::Answer>("list");
    QTest::addColumn<Answers>("files");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("status");

    using S = TestServer;
    const QByteArray list = "9.9.9.9\r\nupdate\r\nnew.bin";
    const QByteArray big(300000, 'n');
    const auto file = [](const S::Answer& answer) {
        return Answers{{"update", S::Ok("new updater")}, {"new.bin", answer}};
    };
    const QString unexplained = QStringLiteral("不明错误");
    const QString redirected = QStringLiteral("重定向");

    // The rows of the fault report, each against the program folder's fingerprint.
    QTest::newRow("gzip file cut halfway fails") << S::Ok(list) << file(With(S::Ok(big), [](S::Answer& a) {
        a.gzip = true;
        a.cutAt = S::Gzip(a.body).size() / 2;
    })) << Outcome::Stalled << unexplained;
    QTest::newRow("gzip version list cut halfway is no answer")
        << With(S::Ok(list + "\r\n" + QByteArray(5000, 'x')),
                [](S::Answer& a) {
                    a.gzip = true;
                    a.cutAt = S::Gzip(a.body).size() / 2;
                })
        << Answers{} << Outcome::NothingOffered << QString();
    QTest::newRow("HTML 200 page is no list")
        << With(S::Ok("<!DOCTYPE html>\n<html><body>\n<p>Welcome</p>\n</body></html>\n"),
                [](S::Answer& a) { a.head.replace("application/octet-stream", "text/html"); })
        << Answers{} << Outcome::NothingOffered << QString();
    QTest::newRow("line 0 that is no version is no list")
        << S::Ok("latest\r\nupdate") << Answers{} << Outcome::NothingOffered << QString();
    QTest::newRow("list naming no file is no list")
        << S::Ok("9.9.9.9") << Answers{} << Outcome::NothingOffered << QString();
    QTest::newRow("file behind a redirect on the portal is fetched")
        << S::Ok(list)
        << Answers{{"update", S::Ok("new updater")},
                   {"new.bin", S::Redirect("/soft/Velquist/real.bin")},
                   {"real.bin", S::Ok("new file")}}
        << Outcome::Installed << QStringLiteral("下载完成.");
    QTest::newRow("file redirected to another host fails with code 2")
        << S::Ok(list) << file(S::Redirect("http://localhost:{port}/soft/Velquist/real.bin"))
        << Outcome::Stalled << redirected;
    QTest::newRow("file redirected from http to https fails with code 2")
        << S::Ok(list) << file(S::Redirect("https://127.0.0.1:{port}/soft/Velquist/real.bin"))
        << Outcome::Stalled << redirected;
    QTest::newRow("file in a redirect loop fails with code 2")
        << S::Ok(list)
        << Answers{{"update", S::Ok("new updater")},
                   {"new.bin", S::Redirect("/soft/Velquist/loop.bin")},
                   {"loop.bin", S::Redirect("/soft/Velquist/new.bin")}}
        << Outcome::Stalled << redirected;
    QTest::newRow("list redirected to another host is no answer")
        << S::Redirect("http://localhost:{port}/soft/Velquist/Velquist_ver.ini") << Answers{}
        << Outcome::NothingOffered << QString();
    QTest::newRow("list in a redirect loop is no answer")
        << S::Redirect("/soft/Velquist/Velquist_ver.ini") << Answers{} << Outcome::NothingOffered
        << QString();
    QTest::newRow("list through a chain of three redirects")
        << S::Redirect("/soft/Velquist/one.ini")
        << Answers{{"one.ini", S::Redirect("/soft/Velquist/two.ini")},
                   {"two.ini", S::Redirect("/soft/Velquist/three.ini")},
                   {"three.ini", S::Ok(list)},
                   {"update", S::Ok("new updater")},
                   {"new.bin", S::Ok("new file")}}
        << Outcome::Installed << QStringLiteral("下载完成.");
    QTest::newRow("entry naming the staging folder is refused")
        << S::Ok("9.9.9.9\r\nupdate\r\n./.update-staging/files/x")
        << Answers{{"update", S::Ok("new updater")}} << Outcome::Stalled
        << QStringLiteral("文件路径无效，已停止更新：./.update-staging/files/x");

    // The server's ways of answering.
    QTest::newRow("chunked file arrives whole")
        << S::Ok(list) << file(With(S::Ok(big), [](S::Answer& a) { a.chunked = true; })) << Outcome::Installed
        << QStringLiteral("下载完成.");
    QTest::newRow("chunked file without its last chunk fails") << S::Ok(list)
                                                               << file(With(S::Ok(big),
                                                                            [](S::Answer& a) {
                                                                                a.chunked = true;
                                                                                a.cutAt = 100000;
                                                                            }))
                                                               << Outcome::Stalled << unexplained;
    QTest::newRow("gzip file the server sends unasked fails")
        << S::Ok(list) << file(With(S::Ok(big), [](S::Answer& a) { a.gzip = true; })) << Outcome::Stalled
        << unexplained;
    QTest::newRow("file cut at a byte fails")
        << S::Ok(list) << file(With(S::Ok(big), [](S::Answer& a) { a.cutAt = 123457; })) << Outcome::Stalled
        << unexplained;
    // HTTP ends a body at its Content-Length; what a server sends after it is not part of the file.
    QTest::newRow("bytes after the Content-Length are not taken")
        << S::Ok(list)
        << file(With(S::Ok(big + "tail"), [](S::Answer& a) { a.announcedLength = a.body.size() - 4; }))
        << Outcome::Installed << QStringLiteral("下载完成.");
    QTest::newRow("file shorter than its Content-Length fails")
        << S::Ok(list)
        << file(With(S::Ok(big), [](S::Answer& a) { a.announcedLength = a.body.size() + 1000; }))
        << Outcome::Stalled << unexplained;
    QTest::newRow("list shorter than its Content-Length is no answer")
        << With(S::Ok(list), [](S::Answer& a) { a.announcedLength = a.body.size() + 10; }) << Answers{}
        << Outcome::NothingOffered << QString();
    QTest::newRow("stalled file fails after the time-out") << S::Ok(list)
                                                           << file(With(S::Ok(big),
                                                                        [](S::Answer& a) {
                                                                            a.pauseAfter = 1000;
                                                                            a.pauseMs = 5000;
                                                                            a.cutOff = true;
                                                                        }))
                                                           << Outcome::Stalled << unexplained;
}

void UpdaterServerTest::serverBehaviour() {
    QFETCH(TestServer::Answer, list);
    QFETCH(Answers, files);
    QFETCH(Outcome, outcome);
    QFETCH(QString, status);

    const auto port = QByteArray::number(server_->Port());
    list.head.replace("{port}", port);
    server_->Set(kList, list);
    for (auto [path, answer] : files) {
        answer.head.replace("{port}", port);
        server_->Set(kFiles + path, answer);
    }
    const auto before = Tree(Folder());
    const Outcome got = RunUpdate();
    QCOMPARE(int(got), int(outcome));
    switch (outcome) {
        case Outcome::NothingOffered:
            QCOMPARE(Label(QStringLiteral("latestVersionLabel"))->text(), kPoorConnection);
            QVERIFY(wizard_->session().listLines().empty());
            for (const QString& request : server_->Requests()) {
                QVERIFY2(
                    !request.contains(QStringLiteral("update")) && !request.contains(QStringLiteral(".bin")),
                    qPrintable(request));
            }
            QCOMPARE(Tree(Folder()), before);
            break;
        case Outcome::Stalled:
            QCOMPARE(Status(), status);
            QVERIFY(Page(2)->isVisible());
            QVERIFY(Button(QStringLiteral("closeButton"))->isVisible());
            QCOMPARE(Tree(Folder()), before);
            break;
        case Outcome::Installed:
            QCOMPARE(Status(), status);
            QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
            if (QFileInfo::exists(Folder() + "/new.bin")) {
                const QByteArray got = Read(Folder() + "/new.bin");
                QVERIFY(got == "new file" || got == QByteArray(300000, 'n'));
            }
            QVERIFY(!QFileInfo::exists(Folder() + "/.update-staging"));
            break;
        case Outcome::Unfinished:
            break;  // no row expects it; the comparison above has failed already
    }
}

void UpdaterServerTest::everyRequestAsksForTheBodyAsStored() {
    server_->Set(kList, TestServer::Ok("9.9.9.9\r\nupdate"));
    server_->Set(kFiles + "update", TestServer::Ok("new updater"));
    QCOMPARE(int(RunUpdate()), int(Outcome::Installed));
    // The list, the notes and the manifest (none here) and the file.
    const auto heads = server_->RequestHeads();
    QCOMPARE(heads.size(), 4);
    for (const QByteArray& head : heads) {
        QVERIFY2(head.toLower().contains("\r\naccept-encoding: identity"), head.constData());
    }
}

void UpdaterServerTest::enterPressesTheFocusedButton() {
    server_->Set(kList, TestServer::Ok("9.9.9.9\r\nupdate"));
    server_->Set(kFiles + "update", TestServer::Ok("new updater"));
    OpenWizard();
    // Tab to Close on the welcome page: Enter presses Close (which asks), not Next.
    Button(QStringLiteral("closeButton"))->setFocus(Qt::TabFocusReason);
    velquist::MessageBox::SetNextAnswer(QMessageBox::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(velquist::MessageBox::LastShown());
    QCOMPARE(wizard_->step(), 0);
    QVERIFY(Page(0)->isVisible());
    QVERIFY(server_->Requests().isEmpty());

    // Focus on no button: the default button, Next, takes Enter.
    Button(QStringLiteral("closeButton"))->clearFocus();
    velquist::MessageBox::ClearShown();
    QTest::keyClick(wizard_.get(), Qt::Key_Return);
    WaitForCheck();
    QCOMPARE(wizard_->step(), 1);
    QVERIFY(!velquist::MessageBox::LastShown());
    QVERIFY(Button(QStringLiteral("nextButton"))->hasFocus());

    // Next, focused on the offer, takes Enter; Finish takes it on the finish page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QVERIFY(Button(QStringLiteral("finishButton"))->isDefault());
    QSignalSpy ended(wizard_.get(), &updater::UpdateWizard::ended);
    Button(QStringLiteral("finishButton"))->clearFocus();
    QTest::keyClick(wizard_.get(), Qt::Key_Return);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!velquist::MessageBox::LastShown());
}

void UpdaterServerTest::serverTextIsShownAsPlainText() {
    // An entry full of markup (refused for its ":"), shown in the status line and its tooltip.
    const QByteArray entry = "<b><font color=red>big:x";
    server_->Set(kList, TestServer::Ok("9.9.9.9\r\n" + entry));
    QCOMPARE(int(RunUpdate()), int(Outcome::Stalled));
    const QString expected = QStringLiteral("文件路径无效，已停止更新：") + QString::fromUtf8(entry);
    QCOMPARE(Status(), expected);
    for (QLabel* label : wizard_->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("bannerPicture")) continue;  // the banner picture
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
    QTextDocument shown;
    const QString tip = Label(QStringLiteral("downloadStatusLabel"))->toolTip();
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    QCOMPARE(shown.toPlainText(), expected);
}

void UpdaterServerTest::frameMarginsCountOnlyWhenPlausible_data() {
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("inner");
    const QSize none(-1, -1);
    QTest::newRow("no frame yet") << QMargins(0, 0, 0, 0) << QSize(489, 320);
    QTest::newRow("openbox frame") << QMargins(1, 22, 1, 5) << QSize(487, 293);
    QTest::newRow("negative margins while mapping") << QMargins(-488, -319, 0, 0) << none;
    QTest::newRow("one negative margin") << QMargins(4, -1, 4, 4) << none;
    QTest::newRow("margins as wide as half the window") << QMargins(122, 20, 123, 4) << none;
    QTest::newRow("margins as tall as half the window") << QMargins(4, 100, 4, 60) << none;
}

void UpdaterServerTest::frameMarginsCountOnlyWhenPlausible() {
    QFETCH(QMargins, frame);
    QFETCH(QSize, inner);
    const auto got = updater::innerSizeForOuter(QSize(489, 320), frame);
    QCOMPARE(got.value_or(QSize(-1, -1)), inner);
}

void UpdaterServerTest::interruptedDownloadIsClearedAtStart() {
    // What a run killed during its download leaves: a staging folder without a journal.
    QVERIFY(wizardtest::Write(Folder() + "/.update-staging/files/update.Xk3fQ2", "half a file"));
    const auto before = Tree(Folder());
    QVERIFY(before.contains(QStringLiteral(".update-staging")));
    OpenWizard();
    QVERIFY(!QFileInfo::exists(Folder() + "/.update-staging"));
    auto expected = before;
    expected.remove(QStringLiteral(".update-staging"));
    expected.remove(QStringLiteral(".update-staging/files"));
    expected.remove(QStringLiteral(".update-staging/files/update.Xk3fQ2"));
    QCOMPARE(Tree(Folder()), expected);
}

int UpdaterServerTest::FetchOnce(updater::DownloadControl& download) {
    QSignalSpy failed(&download, &updater::DownloadControl::downloadFailed);
    QSignalSpy completed(&download, &updater::DownloadControl::downloadCompleted);
    download.startDownload();
    if (!QTest::qWaitFor([&] { return failed.size() + completed.size() > 0; }, 10000)) return -1;
    // The ended answer goes, as it does in the wizard's event loop before anything is fetched again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failed.isEmpty() ? 0 : failed.first().first().toInt();
}

void UpdaterServerTest::partialAnswerToEveryRequestFailsAtOnce_data() {
    QTest::addColumn<bool>("resumable");
    QTest::addColumn<bool>("partial");  // a partial download of the file is there to resume
    QTest::newRow("plain fetch") << false << false;
    QTest::newRow("resumable fetch") << true << false;
    QTest::newRow("resumable fetch with a partial download") << true << true;
}

void UpdaterServerTest::partialAnswerToEveryRequestFailsAtOnce() {
    QFETCH(bool, resumable);
    QFETCH(bool, partial);
    const QString path = kFiles + "file.bin";
    QTemporaryDir folder;
    updater::DownloadControl download;
    download.setDownloadUrl(server_->Base() + path);
    download.setDownloadFolder(folder.path());
    download.setResumable(resumable);
    TestServer::Answer answer = TestServer::Ok("0123456789");
    answer.etag = "\"v1\"";
    if (partial) {
        // Cancelled after four bytes, as when the wizard is closed.
        TestServer::Answer slow = answer;
        slow.pauseAfter = 4;
        slow.pauseMs = 60000;
        server_->Set(path, slow);
        download.startDownload();
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(folder.filePath("file.bin.partial")).size(), 4, 10000);
        download.cancelDownload();
    }
    answer.partialAlways = true;
    server_->Set(path, answer);
    const qsizetype before = server_->Requests().size();
    QCOMPARE(FetchOnce(download), int(updater::DownloadControl::kHttpError));
    const qsizetype asked = server_->Requests().size() - before;
    QVERIFY2(asked <= 3, qPrintable(QStringLiteral("%1 requests").arg(asked)));
    if (partial) QVERIFY(server_->RequestHeads().value(before).toLower().contains("\r\nrange: bytes=4-"));
    QVERIFY(!QFileInfo::exists(folder.filePath("file.bin")));
}

void UpdaterServerTest::resumesOnlyOnAValidatorItCanTrust_data() {
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("date");    // of the answer
    QTest::addColumn<bool>("checkedFirst");  // setResultWillBeChecked for the fetch that is cut
    QTest::addColumn<bool>("checkedAgain");  // and for the next
    QTest::addColumn<bool>("resumes");
    const QByteArray date = "Tue, 15 Nov 1994 08:12:31 GMT";
    const QByteArray none;
    const QByteArray weak = "W/\"v1\"";
    const auto row = [](const char* name, const QByteArray& etag, const QByteArray& lastModified,
                        const QByteArray& date, bool checkedFirst, bool checkedAgain, bool resumes) {
        QTest::newRow(name) << etag << lastModified << date << checkedFirst << checkedAgain << resumes;
    };
    row("strong ETag resumes", "\"v1\"", none, date, false, false, true);
    row("weak ETag does not", weak, none, date, false, false, false);
    row("weak ETag alone does not even when checked: If-Range may not carry it", weak, none, date, true, true,
        false);
    row("Last-Modified of the answer's second does not", none, date, date, false, false, false);
    row("Last-Modified 59 s before the answer does not", none, "Tue, 15 Nov 1994 08:11:32 GMT", date, false,
        false, false);
    row("Last-Modified a minute before the answer resumes", none, "Tue, 15 Nov 1994 08:11:31 GMT", date,
        false, false, true);
    row("Last-Modified two minutes before the answer resumes", none, "Tue, 15 Nov 1994 08:10:31 GMT", date,
        false, false, true);
    row("Last-Modified without a Date does not", none, "Tue, 15 Nov 1994 08:10:31 GMT", none, false, false,
        false);
    row("Last-Modified of the answer's second resumes when checked", none, date, date, true, true, true);
    row("weak ETag and a recent Last-Modified resume when checked", weak, date, date, true, true, true);
    row("a weak validator kept for a check does not resume once nothing checks", none, date, date, true,
        false, false);
    row("a weak validator is not kept for a check that comes later", none, date, date, false, true, false);
}

void UpdaterServerTest::resumesOnlyOnAValidatorItCanTrust() {
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, date);
    QFETCH(bool, checkedFirst);
    QFETCH(bool, checkedAgain);
    QFETCH(bool, resumes);
    const QString path = kFiles + "file.bin";
    TestServer::Answer answer = TestServer::Ok("0123456789");
    answer.etag = etag;
    answer.lastModified = lastModified;
    if (!date.isEmpty()) answer.head += "\r\nDate: " + date;
    answer.cutAt = 4;  // the first answer only
    answer.cutTimes = 1;
    server_->Set(path, answer);
    QTemporaryDir folder;
    updater::DownloadControl download;
    download.setDownloadUrl(server_->Base() + path);
    download.setDownloadFolder(folder.path());
    download.setResumable(true);
    download.setResultWillBeChecked(checkedFirst);
    QCOMPARE(FetchOnce(download), int(updater::DownloadControl::kUnexplained));
    download.setResultWillBeChecked(checkedAgain);
    QCOMPARE(FetchOnce(download), 0);
    QCOMPARE(Read(folder.filePath("file.bin")), QByteArray("0123456789"));
    QCOMPARE(download.lastFetchResumed(), resumes);
    QCOMPARE(server_->RequestHeads().last().toLower().contains("\r\nrange: bytes=4-"), resumes);
}

void UpdaterServerTest::resumeNeverSplicesTwoFiles_data() {
    QTest::addColumn<LeftBehind>("left");
    QTest::newRow("an earlier updater's record over the old file's start")
        << LeftBehind::EarlierUpdatersRecord;
    QTest::newRow("the old file's start without a record") << LeftBehind::DataWithoutRecord;
    QTest::newRow("the old file's start, which could not be emptied once") << LeftBehind::DataNotEmptiedOnce;
}

void UpdaterServerTest::resumeNeverSplicesTwoFiles() {
    QFETCH(LeftBehind, left);
    const QString path = kFiles + "file.bin";
    QTemporaryDir folder;
    const QString partial = folder.filePath("file.bin.partial");
    updater::DownloadControl download;
    download.setDownloadUrl(server_->Base() + path);
    download.setDownloadFolder(folder.path());
    download.setResumable(true);
    TestServer::Answer oldFile = TestServer::Ok("OLDOLDOLDO");
    oldFile.etag = "\"old\"";
    oldFile.cutAt = 6;
    TestServer::Answer newFile = TestServer::Ok("NEWNEW6789");
    newFile.etag = "\"new\"";
    switch (left) {
        case LeftBehind::EarlierUpdatersRecord:
            QVERIFY(wizardtest::Write(partial, "OLDOLD"));
            QVERIFY(wizardtest::Write(partial + "-info", (download.downloadUrl() + "\n\"new\"\n").toUtf8()));
            server_->Set(path, newFile);
            break;
        case LeftBehind::DataWithoutRecord:
            QVERIFY(wizardtest::Write(partial, "OLDOLD"));
            server_->Set(path, newFile);
            break;
        case LeftBehind::DataNotEmptiedOnce:
            // The old file's start and its own record, from a cut fetch; then its data cannot be written
            // (a folder in its place) while the new file comes.
            server_->Set(path, oldFile);
            QCOMPARE(FetchOnce(download), int(updater::DownloadControl::kUnexplained));
            QCOMPARE(Read(partial), QByteArray("OLDOLD"));
            QVERIFY(QFile::remove(partial));
            QVERIFY(wizardtest::Write(partial + "/held", "x"));
            server_->Set(path, newFile);
            QCOMPARE(FetchOnce(download), int(updater::DownloadControl::kSaveError));
            QVERIFY(QDir(partial).removeRecursively());
            QVERIFY(wizardtest::Write(partial, "OLDOLD"));
            break;
    }
    QCOMPARE(FetchOnce(download), 0);
    QCOMPARE(Read(folder.filePath("file.bin")), QByteArray("NEWNEW6789"));
}

QString UpdaterServerTest::MakeCertificate(const QString& name, const QString& host, bool byAuthority) {
    const QString dir = certificates_ + "/";
    const auto run = [](const QStringList& arguments) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(arguments.join(' ')),
                     openssl.readAllStandardError().constData());
            return false;
        }
        return true;
    };
    const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!byAuthority) {
        if (!run(QStringList{"req", "-x509"} + key +
                 QStringList{"-keyout", dir + name + ".key", "-out", dir + name + ".crt", "-days", "2",
                             "-subj", "/CN=" + host, "-addext", "subjectAltName=DNS:" + host}))
            return {};
        return dir + name;
    }
    {
        QFile ext(dir + name + ".ext");
        ext.open(QIODevice::WriteOnly);
        ext.write(("subjectAltName=DNS:" + host + "\n").toUtf8());
    }
    if (!run(QStringList{"req", "-new"} + key +
             QStringList{"-keyout", dir + name + ".key", "-out", dir + name + ".csr", "-subj",
                         "/CN=" + host}) ||
        !run({"x509", "-req", "-in", dir + name + ".csr", "-CA", dir + "authority.crt", "-CAkey",
              dir + "authority.key", "-CAcreateserial", "-out", dir + name + ".crt", "-days", "2", "-extfile",
              dir + name + ".ext"}))
        return {};
    return dir + name;
}

void UpdaterServerTest::httpsNeverIgnoresCertificateErrors_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("self-signed certificate is refused") << "self" << false;
    QTest::newRow("certificate for another host is refused") << "other" << false;
    QTest::newRow("certificate from a trusted authority works") << "good" << true;
}

void UpdaterServerTest::httpsNeverIgnoresCertificateErrors() {
    QFETCH(QString, certificate);
    QFETCH(bool, trusted);
    // Under Wine no Linux program can be started: ctest makes the certificates on the build host first
    // and names their folder here.
    if (certificates_.isEmpty()) certificates_ = qEnvironmentVariable("VQ_TEST_CERTIFICATES");
    if (certificates_.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        QFAIL("openssl is missing: install the Debian package openssl (scripts/install-deps)");
    }
    if (certificates_.isEmpty()) {
        madeHere_ = std::make_unique<QTemporaryDir>();
        certificates_ = madeHere_->path();
        QVERIFY(
            !MakeCertificate(QStringLiteral("authority"), QStringLiteral("Velquist Test Authority"), false)
                 .isEmpty());
        QVERIFY(!MakeCertificate(QStringLiteral("self"), QStringLiteral("localhost"), false).isEmpty());
        QVERIFY(
            !MakeCertificate(QStringLiteral("other"), QStringLiteral("other.velquist.test"), true).isEmpty());
        QVERIFY(!MakeCertificate(QStringLiteral("good"), QStringLiteral("localhost"), true).isEmpty());
    }
    const QString path = certificates_ + "/" + certificate;
    const auto cert = QSslCertificate::fromPath(path + ".crt");
    QCOMPARE(cert.size(), 1);
    QFile keyFile(path + ".key");
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Ec);
    QVERIFY(!key.isNull());
    // Under Wine, Qt's Schannel backend cannot set up a TLS server: the server's certificate and key go
    // to Windows as a PKCS#12 blob, whose key Wine does not import (GnuTLS: "The requested data were not
    // available"; Qt: no certificate to serve with). No handshake completes, so the refusals would prove
    // nothing and the trusted row cannot pass.
    if (QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version"))
        QSKIP(
            "no TLS server can run in a program under Wine: Wine does not import the server key that Qt's "
            "Schannel backend hands it");
    // The authority is trusted in every row: only a certificate it signed for this host may pass.
    updater::setExtraCaCertificatesForTesting(QSslCertificate::fromPath(certificates_ + "/authority.crt"));

    auto tls = std::make_unique<TestServer>(cert.first(), key);
    updater::SetPortalBaseForTesting(tls->Base().toStdString());
    tls->Set(kList, TestServer::Ok("9.9.9.9\r\nupdate"));
    tls->Set(kFiles + "update", TestServer::Ok("new updater"));
    const auto before = Tree(Folder());

    // The download on its own, against the same server.
    updater::DownloadControl dl;
    QSignalSpy failed(&dl, &updater::DownloadControl::downloadFailed);
    QSignalSpy completed(&dl, &updater::DownloadControl::downloadCompleted);
    QTemporaryDir target;
    dl.setDownloadUrl(tls->Base() + kFiles + "update");
    dl.setDownloadFolder(target.path());
    dl.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() + completed.size() == 1, 10000);
    QCOMPARE(completed.size(), trusted ? 1 : 0);
    if (!trusted) QCOMPARE(failed.first().first().toInt(), int(updater::DownloadControl::kUnexplained));

    const Outcome got = RunUpdate();
    if (trusted) {
        QCOMPARE(int(got), int(Outcome::Installed));
        QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
    } else {
        QCOMPARE(int(got), int(Outcome::NothingOffered));
        QCOMPARE(Label(QStringLiteral("latestVersionLabel"))->text(), kPoorConnection);
        QCOMPARE(Tree(Folder()), before);
    }
    wizard_.reset();
    tls.reset();
}

#ifndef Q_OS_WIN
void UpdaterServerTest::systemProxyCarriesEveryRequest() {
    // The portal by a name that is not a loopback address (Qt never proxies those) and that needs no name
    // lookup: the proxy alone knows where it is.
    LoggingProxy proxy;
    const QByteArray savedHttp = qgetenv("http_proxy");
    const QByteArray savedNo = qgetenv("no_proxy");
    qputenv("http_proxy", proxy.Address().toUtf8());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    const QString portal = QStringLiteral("http://portal.velquist.invalid:%1").arg(server_->Port());
    updater::SetPortalBaseForTesting(portal.toStdString());
    server_->Set(kList, TestServer::Ok("9.9.9.9\r\nupdate"));
    server_->Set(kFiles + "update", TestServer::Ok("new updater"));

    OpenWizard();  // the wizard takes the system's proxy settings
    const auto proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(portal)));
    const bool proxied = !proxies.isEmpty() && proxies.first().type() == QNetworkProxy::HttpProxy;
    if (proxied) {
        QCOMPARE(int(RunUpdate()), int(Outcome::Installed));
        QCOMPARE(Read(Folder() + "/update"), QByteArray("new updater"));
    }
    qputenv("http_proxy", savedHttp);
    qputenv("no_proxy", savedNo);
    // Checked before any request is made: without the proxy the name would be looked up.
    QVERIFY2(proxied, "the system's proxy setting (http_proxy) was not taken");
    const QStringList requests = proxy.Requests();
    QCOMPARE(requests.size(), 4);
    QVERIFY2(requests[0].startsWith("GET " + portal + kList + "?rNum="), qPrintable(requests[0]));
    QVERIFY2(requests[1].startsWith("GET " + portal + kFiles + "Velquist_ver.notes?rNum="),
             qPrintable(requests[1]));
    QVERIFY2(requests[2].startsWith("GET " + portal + kFiles + "Velquist_ver.manifest?rNum="),
             qPrintable(requests[2]));
    QCOMPARE(requests[3], "GET " + portal + kFiles + "update");
}
#endif

WIZARD_TEST_MAIN(UpdaterServerTest)

#include "UpdaterServerTest.moc"
