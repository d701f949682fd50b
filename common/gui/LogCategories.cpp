/*
 * Defines the six logging categories, each enabled from warnings up, and routes the failure trace
 * to them. Each area maps to its own category, and each report is logged there at info level,
 * which those defaults leave off.
 */
#include "LogCategories.h"

#include <QString>

#include "FailureTrace.h"

Q_LOGGING_CATEGORY(lcSettings, "velquist.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAutostart, "velquist.autostart", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShortcuts, "velquist.shortcuts", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInstance, "velquist.instance", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBrowser, "velquist.browser", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdate, "velquist.update", QtWarningMsg)

namespace velquist {

namespace {

const QLoggingCategory& CategoryOf(trace::Area area) {
    switch (area) {
        case trace::Area::Settings:
            return lcSettings();
        case trace::Area::Autostart:
            return lcAutostart();
        case trace::Area::Shortcuts:
            return lcShortcuts();
        case trace::Area::Instance:
            return lcInstance();
        case trace::Area::Browser:
            return lcBrowser();
        case trace::Area::Update:
            return lcUpdate();
    }
    // This is reached only with a value outside the enum, which falls back to the settings
    // category.
    return lcSettings();
}

}  // namespace

void InstallFailureTraceLogging() {
    trace::SetSink([](trace::Area area, const std::string& message) {
        const QLoggingCategory& category = CategoryOf(area);
        // noquote logs the message without added quotation marks.
        qCInfo(category).noquote() << QString::fromStdString(message);
    });
}

}  // namespace velquist
