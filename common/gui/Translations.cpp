#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velquist {

void InstallStandardTranslations(QCoreApplication& /*app*/) {
    InstallQtTranslation(QStringLiteral("qtbase_zh_CN"));
}

bool InstallQtTranslation(const QString& name) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    auto* translator = new QTranslator(app);
    // Qt's own folder where Qt is installed (Linux), else the program folder's "translations", where a
    // Windows program folder carries Qt's texts beside its DLLs.
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

}  // namespace velquist
