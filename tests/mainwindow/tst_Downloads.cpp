// Downloads with the real engine against nginx on 127.0.0.1 (the portal for the test): what the chosen
// folder holds after a download that completes, is cut halfway, fails or is cancelled, what it holds while
// one runs, and what the download bar and the tray say at the end.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "BrowserProfile.h"
#include "DownloadBar.h"
#include "DownloadList.h"
#include "DownloadTrayNotices.h"
#include "GuiTestEnvironment.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "TrayIcon.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

// Large enough to be seen arriving at nginx's limited rate before it completes.
constexpr int kBigSize = 1024 * 1024;
// What the cut server promises and what it sends before it closes.
constexpr int kCutPromised = 400000;
constexpr int kCutSent = 200000;

QByteArray Pattern(int size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = char(seed + i % 251);
    return data;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

}  // namespace

// Answers every request with the head of a file it promises in full, sends half of it and hangs up: a
// portal that goes away in the middle of a download (nginx passes the cut on to the engine).
class CutServer : public QTcpServer {
public:
    CutServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(kCutPromised) + "\r\nConnection: close\r\n\r\n");
                    socket->write(Pattern(kCutSent, 'c'));
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

class DownloadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void folderHoldsOnlyWhatIsWhole_data();
    void folderHoldsOnlyWhatIsWhole();
    void downloadGoesOnWhileTheWindowIsHidden();

private:
    void showPage();
    // Clicks the link as the member would and returns the new download's id (0 when none came).
    int clickDownload(const QString& link);
    QStringList folderContents() const;
    // Whether every download the engine offered has ended.
    bool engineIsDone() const;

    QTemporaryDir work_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QProcess> nginx_;
    CutServer cut_;
    QString base_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<QWidget> window_;
    WebBrowser* web_ = nullptr;
    DownloadBar* bar_ = nullptr;
    QList<int> added_;
    // The engine's latest request for each of its downloads (it offers a cut one again to resume it, and
    // then reports on the new request only).
    QHash<quint32, QPointer<QWebEngineDownloadRequest>> requests_;
    QList<QUrl> opened_;
};

void DownloadsTest::initTestCase() {
    probe::recordBrowserLog();
    const QString nginx =
        QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    QVERIFY2(!nginx.isEmpty(), "nginx is missing: install the package nginx-light");
    const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    QVERIFY2(!timeout.isEmpty(), "timeout is missing: install the package coreutils");
    QVERIFY(cut_.listen(QHostAddress::LocalHost, 0));

    const QDir work(work_.path());
    QVERIFY(work.mkpath(QStringLiteral("root/files")) && work.mkpath(QStringLiteral("root/slow")));
    const QString block =
        QStringLiteral("style=\"display:block;height:44px;padding:12px 20px 0;font:16px sans-serif\"");
    QVERIFY(
        WriteFile(work.filePath(QStringLiteral("root/page.html")),
                  QStringLiteral(
                      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">"
                      "<a id=\"report\" %1 href=\"/files/report.pdf\">会员手册 report.pdf</a>"
                      "<a id=\"big\" %1 href=\"/slow/big.dat\">会员资料 big.dat</a>"
                      "<a id=\"cut\" %1 href=\"/cut/cut.dat\">会员资料 cut.dat</a>"
                      "<a id=\"missing\" %1 href=\"/files/missing.pdf\" download>已删除的文件 missing.pdf</a>"
                      "</body></html>")
                      .arg(block)
                      .toUtf8()));
    QVERIFY(WriteFile(work.filePath(QStringLiteral("root/files/report.pdf")), Pattern(30000, 'r')));
    QVERIFY(WriteFile(work.filePath(QStringLiteral("root/slow/big.dat")), Pattern(kBigSize, 'b')));

    const quint16 port = FreePort();
    QVERIFY(port != 0);
    base_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString config =
        QStringLiteral(
            "%1\nworker_processes 1;\ndaemon off;\npid %2/nginx.pid;\nerror_log %2/nginx-error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log %2/nginx-access.log;\n"
            "  client_body_temp_path %2/body; proxy_temp_path %2/proxy; fastcgi_temp_path %2/fastcgi;\n"
            "  uwsgi_temp_path %2/uwsgi; scgi_temp_path %2/scgi;\n"
            "  types { text/html html; }\n"
            "  default_type application/octet-stream;\n"
            "  server {\n"
            "    listen 127.0.0.1:%3;\n"
            "    root %2/root;\n"
            "    location /files/ { add_header Content-Disposition attachment; }\n"
            "    location /slow/ {\n      add_header Content-Disposition attachment; add_header "
            "Cache-Control no-store;\n"
            "      limit_rate 100k;\n    }\n"
            "    location /cut/ { proxy_pass http://127.0.0.1:%4; proxy_buffering off; }\n"
            "  }\n"
            "}\n")
            .arg(geteuid() == 0 ? QStringLiteral("user root;") : QString(), work_.path())
            .arg(port)
            .arg(cut_.serverPort());
    QVERIFY(WriteFile(work.filePath(QStringLiteral("nginx.conf")), config.toUtf8()));
    // Stops by itself should the test never end it.
    nginx_ = std::make_unique<QProcess>();
    nginx_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nginx_->start(timeout, {QStringLiteral("300"), nginx, QStringLiteral("-p"), work_.path(),
                            QStringLiteral("-c"), work.filePath(QStringLiteral("nginx.conf"))});
    QVERIFY2(nginx_->waitForStarted(), "nginx did not start");
    QTRY_VERIFY_WITH_TIMEOUT(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        }(),
        20000);

    PortalOrigins::setForTesting({base_});
    BrowserProfile::setSaveDialogForTesting([this](const QString& suggested) {
        return QDir(folder_->path()).filePath(QFileInfo(suggested).fileName());
    });
    DownloadBar::setOpenerForTesting([this](const QUrl& address) {
        opened_ << address;
        return true;
    });
    held_ = std::make_unique<BrowserProfile>();
    QVERIFY(DownloadList::current() != nullptr);
    connect(DownloadList::current(), &DownloadList::added, this, [this](int id) { added_ << id; });
    connect(BrowserProfile::shared(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) { requests_.insert(request->id(), request); });
}

void DownloadsTest::cleanupTestCase() {
    window_.reset();
    held_.reset();
    BrowserProfile::setSaveDialogForTesting({});
    DownloadBar::setOpenerForTesting({});
    if (nginx_ != nullptr) {
        nginx_->terminate();
        nginx_->waitForFinished(10000);
    }
}

void DownloadsTest::showPage() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    web_ = new WebBrowser(window_.get());
    layout->addWidget(web_);
    bar_ = new DownloadBar(web_);
    web_->addBelowPage(bar_);
    window_->resize(640, 400);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    web_->navigate(base_ + QStringLiteral("/page.html"));
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
}

int DownloadsTest::clickDownload(const QString& link) {
    added_.clear();
    if (!probe::clickElement(probe::engineView(*web_), QLatin1Char('#') + link)) return 0;
    QDeadlineTimer deadline(20000);
    while (added_.isEmpty() && !deadline.hasExpired()) QTest::qWait(50);
    return added_.isEmpty() ? 0 : added_.first();
}

QStringList DownloadsTest::folderContents() const {
    return QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool DownloadsTest::engineIsDone() const {
    for (const auto& request : requests_) {
        if (request != nullptr && !request->isFinished()) return false;
    }
    return true;
}

void DownloadsTest::folderHoldsOnlyWhatIsWhole_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("before");  // "": nothing there; "chosen": a file at the chosen name when the
                                          // member chose it; "meanwhile": one appears while it runs
    QTest::addColumn<bool>("cancel");     // the member presses "取消" on the bar while it runs
    QTest::addColumn<QString>("state");   // done, failed, cancelled
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("barText");
    QTest::newRow("attachment completes")
        << "report"
        << "" << false << "done" << QStringList{"report.pdf"} << "“report.pdf”下载完成";
    QTest::newRow("file chosen over is replaced, as the member agreed")
        << "report"
        << "chosen" << false << "done" << QStringList{"report.pdf"} << "“report.pdf”下载完成";
    QTest::newRow("file appearing meanwhile is kept")
        << "big"
        << "meanwhile" << false << "done" << QStringList{"big (1).dat", "big.dat"}
        << "“big (1).dat”下载完成（所选位置已有同名文件，没有替换它）";
    QTest::newRow("cut halfway leaves nothing")
        << "cut"
        << "" << false << "failed" << QStringList{} << "“cut.dat”下载失败：";
    QTest::newRow("missing file leaves nothing")
        << "missing"
        << "" << false << "failed" << QStringList{} << "“missing.pdf”下载失败：服务器上没有这个文件";
    QTest::newRow("cancelled leaves nothing")
        << "big"
        << "" << true << "cancelled" << QStringList{} << "已取消下载“big.dat”";
}

void DownloadsTest::folderHoldsOnlyWhatIsWhole() {
    QFETCH(QString, link);
    QFETCH(QString, before);
    QFETCH(bool, cancel);
    QFETCH(QString, state);
    QFETCH(QStringList, folder);
    QFETCH(QString, barText);
    folder_ = std::make_unique<QTemporaryDir>();
    const QHash<QString, QString> names{
        {"report", "report.pdf"}, {"big", "big.dat"}, {"cut", "cut.dat"}, {"missing", "missing.pdf"}};
    const QString chosen = QDir(folder_->path()).filePath(names.value(link));
    const QByteArray theirs = "the member's own file";
    if (before == QLatin1String("chosen")) QVERIFY(WriteFile(chosen, theirs));
    showPage();
    opened_.clear();

    const int id = clickDownload(link);
    QVERIFY2(id != 0, "no download started");
    QCOMPARE(bar_->shownId(), id);
    QVERIFY(bar_->isVisible());
    DownloadList* list = DownloadList::current();
    if (link == QLatin1String("big")) {
        // While it arrives the chosen name holds nothing (or only what was there).
        QTRY_VERIFY_WITH_TIMEOUT(list->entry(id)->received > 0, 20000);
        const QStringList arriving = folderContents();
        QVERIFY2(arriving.size() == 1 && arriving.first().startsWith(QStringLiteral("big.dat.velquist-part")),
                 qPrintable(arriving.join(QLatin1Char('|'))));
        QVERIFY(bar_->findChild<QLabel*>(QStringLiteral("downloadText"))
                    ->text()
                    .startsWith(QStringLiteral("正在下载“big.dat”：")));
        if (before == QLatin1String("meanwhile")) QVERIFY(WriteFile(chosen, theirs));
        if (cancel) {
            auto* button = bar_->findChild<QPushButton*>(QStringLiteral("downloadCancel"));
            QVERIFY(button->isVisible());
            button->click();
        }
    }

    const QHash<QString, DownloadList::State> states{{"done", DownloadList::State::Done},
                                                     {"failed", DownloadList::State::Failed},
                                                     {"cancelled", DownloadList::State::Cancelled}};
    QTRY_VERIFY_WITH_TIMEOUT(list->entry(id)->state != DownloadList::State::Running, 60000);
    QCOMPARE(int(list->entry(id)->state), int(states.value(state)));
    // Once the engine has ended each of its downloads (a cut one it tries to resume), and removed the data
    // of a cancelled one on its own time.
    QTRY_VERIFY_WITH_TIMEOUT(engineIsDone(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(folderContents(), folder, 20000);
    const QString text = bar_->findChild<QLabel*>(QStringLiteral("downloadText"))->text();
    QVERIFY2(text.startsWith(barText), qPrintable(text));

    auto* open = bar_->findChild<QPushButton*>(QStringLiteral("downloadOpen"));
    auto* openFolder = bar_->findChild<QPushButton*>(QStringLiteral("downloadOpenFolder"));
    QCOMPARE(open->isVisible(), state == QLatin1String("done"));
    QCOMPARE(openFolder->isVisible(), state == QLatin1String("done"));
    if (state == QLatin1String("done")) {
        const QString saved = list->entry(id)->path;
        const QByteArray served =
            ReadFile(QDir(work_.path())
                         .filePath((link == QLatin1String("big") ? QStringLiteral("root/slow/")
                                                                 : QStringLiteral("root/files/")) +
                                   names.value(link)));
        QCOMPARE(ReadFile(saved), served);
        if (before == QLatin1String("meanwhile")) QCOMPARE(ReadFile(chosen), theirs);
        open->click();
        openFolder->click();
        QCOMPARE(opened_, (QList<QUrl>{QUrl::fromLocalFile(saved), QUrl::fromLocalFile(folder_->path())}));
        const QString screenshot = qEnvironmentVariable("VQ_DOWNLOAD_SCREENSHOT");
        // The screen as the display shows it (run under Xvfb for the README's picture).
        if (!screenshot.isEmpty() && before.isEmpty()) {
            const QRect frame = window_->frameGeometry();
            QVERIFY(window_->screen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(screenshot));
        }
    }
    bar_->findChild<QPushButton*>(QStringLiteral("downloadClose"))->click();
    QVERIFY(!bar_->isVisible());
}

void DownloadsTest::downloadGoesOnWhileTheWindowIsHidden() {
    folder_ = std::make_unique<QTemporaryDir>();
    showPage();
    TrayIcon tray;
    tray.setOn(true);
    int windowShown = 0;
    DownloadTrayNotices notices(
        tray, [this] { return !window_->isVisible(); }, [&] { ++windowShown; });
    QList<QStringList> shown;
    connect(&tray, &TrayIcon::messageShown, this, [&](const QString& title, const QString& text) {
        shown << QStringList{title, text};
    });

    const int id = clickDownload(QStringLiteral("big"));
    QVERIFY(id != 0);
    QTRY_VERIFY_WITH_TIMEOUT(DownloadList::current()->entry(id)->received > 0, 20000);
    window_->hide();
    QTRY_VERIFY_WITH_TIMEOUT(DownloadList::current()->entry(id)->state != DownloadList::State::Running,
                             60000);
    QCOMPARE(int(DownloadList::current()->entry(id)->state), int(DownloadList::State::Done));
    QCOMPARE(folderContents(), QStringList{QStringLiteral("big.dat")});
    QCOMPARE(shown, (QList<QStringList>{{QStringLiteral("下载完成"), QStringLiteral("“big.dat”下载完成")}}));
    // A click on the notice shows the window; once the update's notice has replaced it, a click is the
    // update's.
    QSignalSpy updateClicks(&tray, &TrayIcon::messageClicked);
    emit tray.icon().messageClicked();
    QTRY_COMPARE(windowShown, 1);
    QCOMPARE(updateClicks.count(), 0);
    tray.showMessage(QStringLiteral("other"), QStringLiteral("other"));
    emit tray.icon().messageClicked();
    QTRY_COMPARE(updateClicks.count(), 1);
    QCOMPARE(windowShown, 1);
}

VQ_GUI_TEST_MAIN(DownloadsTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_Downloads.moc"
