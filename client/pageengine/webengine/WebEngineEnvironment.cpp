#include "WebEngineEnvironment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include "EngineLanguage.h"

namespace velquist {

namespace {

// What the engine reads from the environment to open a debugging door or change its own behaviour.
// (The sandbox is the program's own decision: prepareWebEngineEnvironment(bool) switches it off for root.)
const char* const kEngineDebugVariables[] = {
    "QTWEBENGINE_REMOTE_DEBUGGING",
    "QTWEBENGINE_CHROMIUM_FLAGS",
    "QTWEBENGINE_DISABLE_SANDBOX",
};

}  // namespace

EngineBuild thisEngineBuild() {
#ifdef VELQUIST_RELEASE_BUILD
    return EngineBuild::Shipped;
#else
    return EngineBuild::Debug;
#endif
}

void dropEngineDebugEnvironment(EngineBuild build) {
    if (build != EngineBuild::Shipped) return;
    for (const char* name : kEngineDebugVariables) qunsetenv(name);
}

void prepareWebEngineEnvironment() { prepareWebEngineEnvironment(thisEngineBuild()); }

void prepareWebEngineEnvironment(EngineBuild build) {
    // First the debugging doors go, then the program's own flags (--no-sandbox for root) come back.
    dropEngineDebugEnvironment(build);
    prepareWebEngineEnvironment(runningAsRoot());
    // The engine lists its start-up parameters on the console, and pages' own console messages (category
    // "js") would follow; a desktop program says nothing there. QT_LOGGING_RULES still turns them back on.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false\n"
                       "js.info=false\njs.warning=false\njs.critical=false"));
}

void prepareWebEngineEnvironment(bool runningAsRoot) {
    // The engine's own switch rather than QTWEBENGINE_DISABLE_SANDBOX, which announces itself on the
    // console; and the engine's log lines (GPU fallbacks and the like) stay off the console too, unless
    // the user's own flags choose a log level.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto add = [&flags](const QByteArray& flag) {
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    };
    if (runningAsRoot && !flags.contains("--no-sandbox")) add(QByteArrayLiteral("--no-sandbox"));
    if (!flags.contains("--log-level")) add(QByteArrayLiteral("--log-level=3"));
    // The engine's own texts in the program's language, whatever the system's locale.
    addEngineLanguageFlag(flags);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine of this Qt keeps the page's accessible tree from screen readers on Linux unless asked.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

}  // namespace velquist
