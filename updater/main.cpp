#include <QApplication>

#include "DownloadMemory.h"
#include "Fonts.h"
#include "Translations.h"
#include "UpdateWizard.h"

int main(int /*argc*/, char* argv[]) {
    updater::keepDownloadBuffersForReuse();
    // The updater reads no command line: Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    velquist::InstallFontSubstitutes();
    velquist::InstallStandardTranslations(app);
    updater::UpdateWizard window;
    QObject::connect(&window, &updater::UpdateWizard::ended, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
