#include "WizardTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "DownloadControl.h"
#include "HttpText.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "Twips.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "platform/process.h"

#include <random>

namespace wizardtest {

namespace {

QStringList& Output() {
    static QStringList output;
    return output;
}

QStringList& UpdateLog() {
    static QStringList log;
    return log;
}

QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform's own note about a feature it lacks is no output of the program's.
    const bool platformNote = message == QLatin1String("This plugin does not support propagateSizeHints()");
    if (type != QtDebugMsg && type != QtInfoMsg && !platformNote) Output() << message;
    if (context.category && QByteArray(context.category) == "velquist.update") UpdateLog() << message;
    if (Previous()) Previous()(type, context, message);
}

}  // namespace

QByteArray Noise(qint64 size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        tree[rel] = it.fileInfo().isDir()
                        ? QByteArray("<dir>")
                        : QCryptographicHash::hash(Read(path), QCryptographicHash::Sha256).toHex() + " " +
                              QByteArray::number(int(it.fileInfo().permissions()));
    }
    return tree;
}

void UseTemporaryHome() {
    static QTemporaryDir home;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME"}) {
        const QString path = home.path() + "/" + QString::fromLatin1(name);
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    const QString runtime = home.path() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velquist::test::useSystemFontsOffscreen();
}

void WatchOutput() { Previous() = qInstallMessageHandler(Collect); }

QStringList TakeOutput() { return std::exchange(Output(), {}); }

QStringList TakeUpdateLog() { return std::exchange(UpdateLog(), {}); }

void WizardFixture::SetUpClass(const QString& clientPrefix) {
    WatchOutput();
    velquist::Twips::SetPerPixelForTesting(15, 15);
    // A name no real client carries: the download sequence stops processes by this name. On Windows it
    // ends in ".exe" like the real client's, the image name the process list shows.
    clientName_ = clientPrefix + QString::number(QCoreApplication::applicationPid());
    if (QSysInfo::productType() == QLatin1String("windows")) clientName_ += QStringLiteral(".exe");
    velquist::SetClientExeNameForTesting(clientName_.toStdString());
}

void WizardFixture::SetUpCase(int timeoutMs) {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    QVERIFY(QFile::copy(QStringLiteral(VERSIONED_PROBE), ClientPath()));  // product version 1.2.0.7
    QVERIFY(Write(Folder() + "/update", "old updater"));
    QVERIFY(Write(Folder() + "/Skin/default/Skin.ini", "old skin"));
    server_ = std::make_unique<TestServer>();
    velquist::SetProgramFolder(Folder().toStdString());
    updater::SetPortalBaseForTesting(server_->Base().toStdString());
    updater::HttpText::setTimeoutForTesting(timeoutMs);
    updater::DownloadControl::setTransferTimeoutForTesting(timeoutMs);
    updater::UpdateSession::setRetryPauseForTesting(50);
    velquist::MessageBox::ClearShown();
}

void WizardFixture::TearDownCase() {
    if (wizard_) {
        velquist::MessageBox::SetNextAnswer(QMessageBox::Yes);
        wizard_->close();
        wizard_.reset();
    }
    server_.reset();
    // A client that Finish started runs in the program folder, and Windows cannot remove a folder in use,
    // which it can still be for a moment after the client has ended.
    QVERIFY2(QTest::qWaitFor([this] { return !ClientRunning(); }, 10000), "the started client still runs");
    QVERIFY2(QTest::qWaitFor([this] { return QDir(Folder()).removeRecursively(); }, 10000),
             qPrintable(QStringLiteral("cannot remove ") + Folder()));
    folder_.reset();
    const QStringList output = TakeOutput();
    QVERIFY2(output.isEmpty(), qPrintable(QStringLiteral("stray output: ") + output.join(QLatin1Char('\n'))));
}

QString WizardFixture::Folder() const { return folder_->path(); }

bool WizardFixture::ClientRunning() const {
    auto snapshot = platform::ProcessSnapshot::Take();
    if (!snapshot) return false;
    const std::string name = clientName_.toStdString();
    platform::ProcessEntry entry;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry)) {
        if (entry.exeName == name) return true;
    }
    return false;
}

void WizardFixture::OpenWizard() {
    wizard_ = std::make_unique<updater::UpdateWizard>();
    wizard_->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard_.get()));
}

void WizardFixture::RunCheck() {
    if (!wizard_) OpenWizard();
    Button(QStringLiteral("nextButton"))->click();
    WaitForCheck();
}

void WizardFixture::WaitForCheck() {
    // Longer than any request's time-out: the check always ends by itself.
    QVERIFY(QTest::qWaitFor([this] { return !wizard_->session().isChecking(); },
                            updater::HttpText::timeout() * 4 + 5000));
}

QLabel* WizardFixture::Label(const QString& name) const { return wizard_->findChild<QLabel*>(name); }

QPushButton* WizardFixture::Button(const QString& name) const {
    return wizard_->findChild<QPushButton*>(name);
}

QWidget* WizardFixture::Page(int index) const {
    static const char* const names[] = {"welcomePage", "checkPage", "downloadPage", "finishPage"};
    return wizard_->findChild<QWidget*>(QLatin1String(names[index]));
}

QString WizardFixture::Status() const { return Label(QStringLiteral("downloadStatusLabel"))->text(); }

}  // namespace wizardtest
