#pragma once
#include <QLoggingCategory>

// The programs' logging categories. Each records the failures that the programs keep from the user, at
// info level, which is off by default: QT_LOGGING_RULES="velquist.*.info=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcAutostart)
Q_DECLARE_LOGGING_CATEGORY(lcShortcuts)
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace velquist {

// Routes the reports of the Qt-free code (FailureTrace.h) to the categories above.
void InstallFailureTraceLogging();

}  // namespace velquist
