#include "WebEngineEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace velquist {

void PrepareWebEngineEnvironment() { PrepareWebEngineEnvironment(RunningAsRoot()); }

void PrepareWebEngineEnvironment(bool runningAsRoot) {
    if (runningAsRoot) qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}

}  // namespace velquist
