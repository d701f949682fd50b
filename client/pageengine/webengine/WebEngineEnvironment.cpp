#include "WebEngineEnvironment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace velquist {

void prepareWebEngineEnvironment() {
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
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace velquist
