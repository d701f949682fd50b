#include "WebEngineEnvironment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace velquist {

void PrepareWebEngineEnvironment() {
    PrepareWebEngineEnvironment(RunningAsRoot());
    // The engine lists its start-up parameters on the console, and pages' own console messages (category
    // "js") would follow; a desktop program says nothing there. QT_LOGGING_RULES still turns them back on.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false\n"
                       "js.info=false\njs.warning=false\njs.critical=false"));
}

void PrepareWebEngineEnvironment(bool runningAsRoot) {
    if (runningAsRoot) qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}

}  // namespace velquist
