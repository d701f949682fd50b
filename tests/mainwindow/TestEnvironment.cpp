#include "TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "WebEngineEnvironment.h"

namespace velquist::test {

namespace {

std::string g_root;

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform reports every size-hint and raise request it cannot carry out; those lines say
// nothing about the window under test.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
}

void Put(const char* name, const std::string& value) { qputenv(name, QByteArray::fromStdString(value)); }

}  // namespace

void PrepareEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-mainwindow-XXXXXX").string();
    g_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
    for (const char* sub : {"home", "config", "data", "xdg", "cache", "runtime"}) {
        std::filesystem::create_directories(g_root + "/" + sub);
    }
    std::filesystem::permissions(g_root + "/runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    Put("HOME", g_root + "/home");
    Put("XDG_CONFIG_HOME", g_root + "/config");
    Put("XDG_DATA_HOME", g_root + "/data");
    Put("XDG_CONFIG_DIRS", g_root + "/xdg");
    Put("XDG_CACHE_HOME", g_root + "/cache");
    Put("XDG_RUNTIME_DIR", g_root + "/runtime");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A 1920 x 1080 screen at 96 dpi, larger than the window's design size.
        const std::string config = g_root + "/offscreen.json";
        std::ofstream(config)
            << R"({"windowFrameMargins": false, "screens": [{"name": "screen", "x": 0, "y": 0,)"
            << R"( "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,)"
            << R"( "dpr": 1}]})";
        Put("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        Put("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    prepareWebEngineEnvironment();
}

void QuietPlatformWarnings() { g_previousHandler = qInstallMessageHandler(QuietHandler); }

void RemoveEnvironment() {
    std::error_code ignored;
    if (!g_root.empty() && g_root != "/tmp") std::filesystem::remove_all(g_root, ignored);
}

QString EnvironmentRoot() { return QString::fromStdString(g_root); }

}  // namespace velquist::test
