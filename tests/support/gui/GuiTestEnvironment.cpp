/*
 * Points HOME and the XDG variables at subfolders of one process-wide temporary folder, picks the
 * Qt platform and writes its screen configuration, then builds a GUI test's QApplication and runs
 * its test function, in that order. The environment must be complete before the QApplication is
 * built, because the platform plugin is chosen from QT_QPA_PLATFORM when the application starts.
 */
#include "GuiTestEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "PageEngine.h"

namespace velquist::test {

namespace {

// A function-local static: created on the first call, shared by every caller, and removed with its
// contents at program exit; the X's are replaced to make the name unique.
QTemporaryDir& root() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vq-guitest-XXXXXX"));
    return dir;
}

void putFolder(const char* name, const QString& folder) {
    QDir().mkpath(folder);
    qputenv(name, QFile::encodeName(folder));
}

// The handler that quietHandler replaced, so every other message still reaches it.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform reports every size-hint and raise request it cannot carry out; those lines say
// nothing about the window under test.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
}

}  // namespace

void prepareEnvironment(Platform platform) {
    // The run stops outright, since without the folder HOME would stay at the real home.
    if (!root().isValid()) qFatal("cannot create a temporary folder: %s", qPrintable(root().errorString()));
    const QString folder = root().path();
    putFolder("HOME", folder + QStringLiteral("/home"));
    putFolder("XDG_CONFIG_HOME", folder + QStringLiteral("/config"));
    putFolder("XDG_DATA_HOME", folder + QStringLiteral("/data"));
    putFolder("XDG_CONFIG_DIRS", folder + QStringLiteral("/xdg"));
    putFolder("XDG_CACHE_HOME", folder + QStringLiteral("/cache"));
    putFolder("XDG_RUNTIME_DIR", folder + QStringLiteral("/runtime"));
    // Owner-only access, as the XDG rules require of the runtime folder.
    QFile::setPermissions(folder + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Offscreen overrides any platform the caller set; the other choice keeps one that is already
    // named.
    if (platform == Platform::Offscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = folder + QStringLiteral("/offscreen.json");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(config));
        file.write(R"({"windowFrameMargins": false, "screens": [{"name": "screen", "x": 0, "y": 0,)"
                   R"( "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                   R"( "dpr": 1}]})");
        file.close();
        // Named relative to the temporary root, made the current folder: the platform's options are
        // separated by ':', which a Windows path holds after its drive.
        QDir::setCurrent(folder);
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=offscreen.json");
    }
    useSystemFontsOffscreen();
    // A value the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    preparePageEngine();
}

QString environmentRoot() { return root().path(); }

void quietPlatformWarnings() { g_previousHandler = qInstallMessageHandler(quietHandler); }

void nameApplicationAsClient() { QApplication::setApplicationName(QStringLiteral("Velquist")); }

int runGuiTest(int argc, char** argv, Platform platform, void (*afterApplication)(),
               int (*runTest)(int argc, char** argv)) {
    prepareEnvironment(platform);
    // The application lives until runTest returns, so the test runs inside it.
    QApplication app(argc, argv);
    if (afterApplication != nullptr) afterApplication();
    return runTest(argc, argv);
}

}  // namespace velquist::test
