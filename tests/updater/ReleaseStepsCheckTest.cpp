// The release steps as an install meets them, against a real server on 127.0.0.1: the notes of the offered
// versions (signed where a key is built in, shown as text, links opened outside), and the rollout's stage,
// which the client's scheduled check follows with its group number and the member's own check does not.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include <optional>

#include "ChannelSigner.h"
#include "ReleaseNotes.h"
#include "ReleaseNotesView.h"
#include "RolloutStage.h"
#include "SignatureCheck.h"
#include "TestServer.h"
#include "UpdateCheck.h"
#include "UpdateWizard.h"
#include "WizardTestSupport.h"

namespace {

using wizardtest::kFiles;
using wizardtest::kList;

const QByteArray kListBytes = "3.0.0.0\r\nupdate";

QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// The versions the check found notes for, in order.
QStringList NotedVersions(const updater::UpdateCheck& check) {
    QStringList versions;
    for (const auto& note : check.releaseNotes()) versions << QString::fromStdString(note.version);
    return versions;
}

const std::vector<updater::ReleaseNote> kNotes = {
    {"3.0.0.0", "# Three\n- faster"}, {"2.5.0.0", "two and a half"}, {"2.0.0.0", "two"}, {"1.0.0.0", "one"}};

}  // namespace

class ReleaseStepsCheckTest : public wizardtest::WizardFixture {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqStepsClient")); }
    void init() { SetUpCase(0); }
    void cleanup() {
        TearDownCase();
        updater::SetUpdatePublicKeyForTesting("");
        updater::ReleaseNotesView::setLinkOpenerForTesting(nullptr);
    }

    // The check page of the wizard: the notes of the versions the update brings under the verdict, newest
    // first; without notes the page is as it always was.
    void checkPageShowsTheNotesUnderTheVerdict_data() {
        QTest::addColumn<bool>("withNotes");
        QTest::newRow("notes") << true;
        QTest::newRow("noNotes") << false;
    }

    void checkPageShowsTheNotesUnderTheVerdict() {
        QFETCH(bool, withNotes);
        server_->Set(kList, TestServer::Ok("9.9.9.9\r\nupdate"));
        if (withNotes) {
            server_->Set(
                kFiles + updater::kReleaseNotesName,
                TestServer::Ok(Bytes(updater::FormatReleaseNotes(
                    {{"9.9.9.9", "## Faster\n- only what changed\n- [news](https://portal.example/n)"},
                     {"2.0.0.0", "two"},
                     {"1.2.0.7", "installed already"}}))));
        }
        RunCheck();
        QVERIFY(Button(QStringLiteral("nextButton"))->isVisible());
        auto* notes = wizard_->findChild<updater::ReleaseNotesView*>(QStringLiteral("releaseNotesView"));
        QVERIFY(notes);
        QCOMPARE(notes->isVisible(), withNotes);
        if (!withNotes) return;
        const QString text = notes->toPlainText();
        QVERIFY2(text.indexOf(QStringLiteral("9.9.9.9")) < text.indexOf(QStringLiteral("2.0.0.0")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("installed already")));
        // Under the verdict, within the page.
        const QLabel* verdict = Label(QStringLiteral("verdictLabel"));
        QVERIFY(notes->geometry().top() >= verdict->geometry().top() + verdict->fontMetrics().height() * 2);
        QVERIFY(notes->parentWidget()->rect().contains(notes->geometry()));
        if (!qEnvironmentVariableIsEmpty("VQ_SCREENSHOT_DIR"))
            wizard_->grab().save(qEnvironmentVariable("VQ_SCREENSHOT_DIR") +
                                 QStringLiteral("/update-notes.png"));
    }

    void notesOfTheOfferedVersions_data() {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("keyBuiltIn");
        QTest::addColumn<QString>("signature");  // "own", "other", "none"
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("shown");
        const QByteArray all = Bytes(updater::FormatReleaseNotes(kNotes));
        const QStringList skipped = {"3.0.0.0", "2.5.0.0", "2.0.0.0"};
        QTest::newRow("severalSkippedVersionsNewestFirst") << "1.0.0.0" << false << "none" << all << skipped;
        QTest::newRow("oneVersionUp") << "2.5.0.0" << false << "none" << all << QStringList{"3.0.0.0"};
        QTest::newRow("installedUnreadableGetsAll")
            << "" << false << "none" << all << QStringList{"3.0.0.0", "2.5.0.0", "2.0.0.0", "1.0.0.0"};
        QTest::newRow("keyedBuildShowsSignedNotes") << "1.0.0.0" << true << "own" << all << skipped;
        QTest::newRow("keyedBuildRefusesUnsignedNotes")
            << "1.0.0.0" << true << "none" << all << QStringList{};
        QTest::newRow("keyedBuildRefusesNotesOfAnotherKey")
            << "1.0.0.0" << true << "other" << all << QStringList{};
        QTest::newRow("cutNotes") << "1.0.0.0" << false << "none" << all.left(all.size() - 5)
                                  << QStringList{};
        QTest::newRow("noNotes") << "1.0.0.0" << false << "none" << QByteArray() << QStringList{};
    }

    void notesOfTheOfferedVersions() {
        QFETCH(QString, installed);
        QFETCH(bool, keyBuiltIn);
        QFETCH(QString, signature);
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, shown);
        const signer::SecretKey key = signer::SecretKey::Generate();
        const signer::SecretKey otherKey = signer::SecretKey::Generate();
        TestServer server;
        server.Set(kList, TestServer::Ok(kListBytes));
        if (keyBuiltIn) {
            // The list itself is vouched for by a signed manifest, as a keyed build needs it.
            const std::string manifest =
                updater::FormatManifest({"3.0.0.0", {{"update", 3, updater::Sha256Hex("new")}}});
            server.Set(kFiles + "Velquist_ver.manifest", TestServer::Ok(Bytes(manifest)));
            server.Set(kFiles + "Velquist_ver.manifest.sig",
                       TestServer::Ok(Bytes(updater::ToBase64(key.Sign(manifest)) + "\n")));
            updater::SetUpdatePublicKeyForTesting(key.PublicKeyBase64());
        }
        if (!notes.isEmpty()) server.Set(kFiles + updater::kReleaseNotesName, TestServer::Ok(notes));
        if (signature != QLatin1String("none")) {
            const signer::SecretKey& signer = signature == QLatin1String("own") ? key : otherKey;
            server.Set(kFiles + updater::kReleaseNotesSignatureName,
                       TestServer::Ok(Bytes(updater::ToBase64(signer.Sign(notes.toStdString())) + "\n")));
        }
        updater::UpdateCheck check;
        QSignalSpy finished(&check, &updater::UpdateCheck::finished);
        QVERIFY(check.start(server.Base(), installed.toStdString()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(check.updateOffered());
        QCOMPARE(NotedVersions(check), shown);
    }

    void stageDecidesTheScheduledCheck_data() {
        QTest::addColumn<std::optional<int>>("group");  // nothing: the member's own check
        QTest::addColumn<QByteArray>("stage");
        QTest::addColumn<bool>("offered");
        const auto stage = [](const char* version, int share) {
            return Bytes(updater::FormatRolloutStage({version, share}));
        };
        QTest::newRow("groupInsideTheShare") << std::optional<int>(3) << stage("3.0.0.0", 5) << true;
        QTest::newRow("groupOutsideTheShare") << std::optional<int>(50) << stage("3.0.0.0", 5) << false;
        QTest::newRow("widenedToTheGroup") << std::optional<int>(50) << stage("3.0.0.0", 60) << true;
        QTest::newRow("halted") << std::optional<int>(0) << stage("3.0.0.0", 0) << false;
        QTest::newRow("memberOwnCheckAlwaysOffered") << std::optional<int>() << stage("3.0.0.0", 0) << true;
        QTest::newRow("haltOfAnOlderReleaseLeavesTheListed")
            << std::optional<int>(50) << stage("2.0.0.0", 0) << true;
        QTest::newRow("cutStageIsNoStage") << std::optional<int>(50) << stage("3.0.0.0", 0).left(30) << true;
        QTest::newRow("garbageStageIsNoStage") << std::optional<int>(50) << QByteArray("<html>") << true;
        QTest::newRow("noStage") << std::optional<int>(50) << QByteArray() << true;
    }

    void stageDecidesTheScheduledCheck() {
        QFETCH(std::optional<int>, group);
        QFETCH(QByteArray, stage);
        QFETCH(bool, offered);
        TestServer server;
        server.Set(kList, TestServer::Ok(kListBytes));
        server.Set(kFiles + updater::kReleaseNotesName,
                   TestServer::Ok(Bytes(updater::FormatReleaseNotes(kNotes))));
        if (!stage.isEmpty()) server.Set(kFiles + updater::kRolloutStageName, TestServer::Ok(stage));
        updater::UpdateCheck check;
        check.setRolloutGroup(group);
        QSignalSpy finished(&check, &updater::UpdateCheck::finished);
        QVERIFY(check.start(server.Base(), "2.5.0.0"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(check.usable());
        QCOMPARE(check.updateOffered(), offered);
        QCOMPARE(NotedVersions(check), offered ? QStringList{"3.0.0.0"} : QStringList{});
        // The group number never leaves the install.
        for (const QByteArray& head : server.RequestHeads())
            QVERIFY2(!head.contains("group") && !head.contains("Group"), head.constData());
    }

    void notesShownAsTextWithOnlyWebLinks() {
        updater::ReleaseNotesView view;
        view.resize(300, 200);
        view.showNotes({{"3.0.0.0",
                         "# Big\n<b>bold</b><script>alert(1)</script><img src=\"http://x.example/p.png\">\n"
                         "- [site](https://portal.example/news)\n- [script](javascript:alert(1))\n"
                         "- [file](file:///etc/passwd)"}});
        QVERIFY(view.isVisibleTo(nullptr) || !view.isHidden());
        const QString plain = view.toPlainText();
        QVERIFY2(plain.contains(QStringLiteral("<b>bold</b><script>alert(1)</script>")), qPrintable(plain));
        QVERIFY(plain.contains(QStringLiteral("[script](javascript:alert(1))")));
        QVERIFY(plain.contains(QStringLiteral("3.0.0.0")));
        const QString html = view.toHtml();
        QVERIFY(html.contains(QStringLiteral("href=\"https://portal.example/news\"")));
        QVERIFY(!html.contains(QStringLiteral("href=\"javascript")));
        QVERIFY(!html.contains(QStringLiteral("href=\"file")));
        QVERIFY(!html.contains(QStringLiteral("<img")));
        view.showNotes({});
        QVERIFY(view.isHidden());
    }

    void linkOpenedOutsideTheUpdater() {
        QList<QUrl> opened;
        updater::ReleaseNotesView::setLinkOpenerForTesting([&opened](const QUrl& url) { opened << url; });
        QWidget window;
        auto* view = new updater::ReleaseNotesView(&window);
        view->setGeometry(0, 0, 300, 200);
        view->showNotes({{"3.0.0.0", "- [news](https://portal.example/news)"}});
        const QString before = view->toHtml();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // By keyboard, as a member without a mouse would: the link takes the focus, Enter follows it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://portal.example/news"))});
        QCOMPARE(view->toHtml(), before);  // nothing was loaded inside
    }
};

Q_DECLARE_METATYPE(std::optional<int>)

WIZARD_TEST_MAIN(ReleaseStepsCheckTest)

#include "ReleaseStepsCheckTest.moc"
