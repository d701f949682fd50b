#include <QApplication>

#include "DownloadMemory.h"
#include "Fonts.h"
#include "InstanceChannel.h"
#include "Translations.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"

int main(int /*argc*/, char* argv[]) {
    updater::keepDownloadBuffersForReuse();
    // The updater reads no command line: Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    velquist::InstallFontSubstitutes();
    velquist::InstallStandardTranslations(app);
    // One updater per program folder: a later start brings the running one's window to the front and ends
    // before it looks at the staging folder.
    velquist::InstanceChannel channel(QStringLiteral("velquist-update"),
                                      QString::fromStdString(updater::ProgramFolder()));
    const velquist::InstanceChannel::Claim claim = channel.claimOrHandOver();
    if (claim == velquist::InstanceChannel::Claim::HandedOver ||
        claim == velquist::InstanceChannel::Claim::NoAnswer)
        return 0;
    updater::UpdateWizard window;
    if (claim == velquist::InstanceChannel::Claim::Owner)
        channel.listen([&window] { return window.bringToFront(); });
    QObject::connect(&window, &updater::UpdateWizard::ended, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
