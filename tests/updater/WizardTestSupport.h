#pragma once
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "TestReport.h"
#include "TestServer.h"
#include "UpdateWizard.h"

class QLabel;
class QPushButton;

// What the updater's GUI tests share: file helpers, the program folder's fingerprint, a private home,
// a watch on the program's own output, and the fixture that lays out a program folder, serves it and
// drives the wizard.
namespace wizardtest {

inline const QString kList = QStringLiteral("/soft/Velquist/Velquist_ver.ini");
inline const QString kFiles = QStringLiteral("/soft/Velquist/");
inline const QString kPoorConnection = QStringLiteral("最新程序版本：网络连接不畅，请稍候");

// `size` bytes that compress to nothing, the same for the same seed.
QByteArray Noise(qint64 size, unsigned seed);
QByteArray Read(const QString& path);
bool Write(const QString& path, const QByteArray& bytes);

// Relative path -> hash and permissions of every file, "<dir>" for every folder below root.
QMap<QString, QByteArray> Tree(const QString& root);

// Points HOME and the XDG folders at a temporary folder that lives as long as the process.
void UseTemporaryHome();

// Collects every warning the program prints (Qt's own included), passing it on to the test log as well.
void WatchOutput();
// What was printed since the last call, and forgets it.
QStringList TakeOutput();
// The messages of the updater's logging category since the last call (while WatchOutput is on), and
// forgets them. The category's info level must be switched on to see its messages.
QStringList TakeUpdateLog();

// A program folder with the installed client (product version 1.2.0.7), an old updater and an old skin,
// a test server on 127.0.0.1 as the portal, and the wizard on it. Each test class calls SetUpClass from
// initTestCase, SetUpCase from init and TearDownCase from cleanup; the helpers find the wizard's controls
// by their object names.
class WizardFixture : public QObject {
    Q_OBJECT

public:
protected:
    // clientPrefix names the test's client so that no real client is ever stopped.
    void SetUpClass(const QString& clientPrefix);
    // Both time-outs (list and file) in milliseconds; 0 keeps the program's own.
    void SetUpCase(int timeoutMs);
    // Closes the wizard (answering Yes), stops the server, removes the folder and fails on stray output.
    void TearDownCase();

    QString Folder() const;
    QString ClientPath() const { return Folder() + "/" + clientName_; }
    // Whether a process by the client's name runs (the test's own, or one that Finish started).
    bool ClientRunning() const;
    void OpenWizard();
    // Next on the welcome page (opening the wizard first if needed), then waits for the check's answer.
    void RunCheck();
    // Waits for the version check that Next started to have its answer.
    void WaitForCheck();
    QLabel* Label(const QString& name) const;
    QPushButton* Button(const QString& name) const;
    QWidget* Page(int index) const;
    // The download page's status line.
    QString Status() const;

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<updater::UpdateWizard> wizard_;
    QString clientName_;
};

}  // namespace wizardtest

// The main() of a wizard test class: a private home, then the tests.
#define WIZARD_TEST_MAIN(TestClass)                              \
    int main(int argc, char* argv[]) {                           \
        wizardtest::UseTemporaryHome();                          \
        QApplication app(argc, argv);                            \
        TestClass test;                                          \
        return velquist::test::execWithReport(test, argc, argv); \
    }
