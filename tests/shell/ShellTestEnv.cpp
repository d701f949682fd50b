#include "ShellTestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdlib>

#include "ClientState.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "ProgramFolder.h"
#include "Twips.h"
#include "WebBrowser.h"

namespace velquist::test {

namespace {

QTemporaryDir& Root() {
    static QTemporaryDir root;
    return root;
}

void SetEnv(const char* name, const QString& value) {
    QDir().mkpath(value);
    qputenv(name, QFile::encodeName(value));
}

void CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QStringLiteral("/") + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

}  // namespace

void PrepareEnvironment() {
    const QString root = Root().path();
    SetEnv("HOME", root + QStringLiteral("/home"));
    SetEnv("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    SetEnv("XDG_DATA_HOME", root + QStringLiteral("/data"));
    SetEnv("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    SetEnv("XDG_CONFIG_DIRS", root + QStringLiteral("/etc-xdg"));
    SetEnv("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

void AfterApplication() {
    WebBrowser::setEngineEnabledForTesting(false);
    InstallFailureTraceLogging();
    // The offscreen platform has no notification area; the tray's own tests say when there is none.
    MainWindow::setTrayAvailableForTesting(true);
    Twips::SetPerPixelForTesting(15, 15);
    SkinName = "default";
    SelectedTab = 1;
}

QString NewProgramFolder(const QString& name, bool withSkin) {
    static int counter = 0;
    const QString folder = Root().path() + QStringLiteral("/programs%1/").arg(++counter) + name;
    QDir().mkpath(folder);
    if (withSkin) CopyTree(QStringLiteral(VQ_SKIN_SOURCE), folder + QStringLiteral("/Skin"));
    SetProgramFolder(QFile::encodeName(folder).toStdString());
    return folder;
}

QString MachineAutostartFolder() {
    const QString first = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first();
    const QString folder = first + QStringLiteral("/autostart");
    QDir().mkpath(folder);
    return folder;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

}  // namespace velquist::test
