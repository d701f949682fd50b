#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velquist {

void InstallStandardTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // Qt's own folder where Qt is installed (Linux), else the program folder's "translations", where a
    // Windows program folder carries Qt's texts beside its DLLs.
    const QString name = QStringLiteral("qtbase_zh_CN");
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace velquist
