#include "WebEngineEnvironment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace velquist {

void PrepareWebEngineEnvironment() {
    PrepareWebEngineEnvironment(RunningAsRoot());
    // The engine lists its start-up parameters on the console; a desktop program says nothing there.
    // QT_LOGGING_RULES still turns the list back on.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
}

void PrepareWebEngineEnvironment(bool runningAsRoot) {
    if (runningAsRoot) qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}

}  // namespace velquist
