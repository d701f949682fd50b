#include <QApplication>

#include "DownloadMemory.h"
#include "Fonts.h"
#include "Translations.h"
#include "frmMain.h"

int main(int /*argc*/, char* argv[]) {
    updater::KeepDownloadBuffersForReuse();
    // The updater reads no command line: Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    velquist::InstallFontSubstitutes();
    velquist::InstallStandardTranslations(app);
    updater::frmMain window;
    QObject::connect(&window, &updater::frmMain::Ended, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
