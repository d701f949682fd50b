#include "ShellTestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "ClientState.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "Twips.h"
#include "WebBrowser.h"

namespace velquist::test {

namespace {

void copyTree(const QString& from, const QString& to) {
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

bool withModalDialog(const std::function<void()>& open, const std::function<bool(QDialog&)>& action) {
    bool seen = false;
    // A timer of this call's own, so that it cannot fire later when no window opened.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !action(*dialog)) return;
        seen = true;
        if (dialog->isVisible()) dialog->reject();
    });
    timer.start(0);
    open();
    return seen;
}

void prepareShellApplication() {
    // The per-user config.ini takes the place of every program folder's. On Linux it lies in the test's own
    // XDG folders; on Windows in the user's local application data, which outlives the test, so one left
    // there by an earlier run would decide every case.
    const QString userSettings = QString::fromStdString(UserConfigIniPath());
    if (!userSettings.isEmpty() && QFile::exists(userSettings)) {
        qFatal(
            "%s exists and would stand in for every program folder's config.ini: remove it, or run "
            "the tests in a fresh Wine prefix",
            qPrintable(userSettings));
    }
    WebBrowser::setEngineEnabledForTesting(false);
    InstallFailureTraceLogging();
    // The offscreen platform has no notification area; the tray's own tests say when there is none.
    MainWindow::setTrayAvailableForTesting(true);
    Twips::SetPerPixelForTesting(15, 15);
    SkinName = "default";
    SelectedTab = 1;
}

QString newProgramFolder(const QString& name, bool withSkin) {
    static int counter = 0;
    const QString folder = environmentRoot() + QStringLiteral("/programs%1/").arg(++counter) + name;
    QDir().mkpath(folder);
    if (withSkin) copyTree(QStringLiteral(VQ_SKIN_SOURCE), folder + QStringLiteral("/Skin"));
    // The client's paths are UTF-8 on every system (QFile::encodeName gives the ANSI code page on Windows).
    SetProgramFolder(folder.toStdString());
    return folder;
}

QString machineAutostartFolder() {
    const QString first = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first();
    const QString folder = first + QStringLiteral("/autostart");
    QDir().mkpath(folder);
    return folder;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

}  // namespace velquist::test
