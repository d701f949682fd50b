#include "UpdaterMain.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstring>
#include <optional>
#include <string>

#include "AsciiText.h"
#include "DownloadMemory.h"
#include "Fonts.h"
#include "InstanceChannel.h"
#include "LogCategories.h"
#include "ProgramFolder.h"
#include "Translations.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"
#include "UpdateWizard.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace updater {

namespace {

// The process id an elevated copy was started for, or nullopt for an ordinary start.
std::optional<std::uint32_t> ElevatedFor(int argc, char* argv[]) {
    if (argc != 3 || std::strcmp(argv[1], "--elevated-for") != 0) return std::nullopt;
    const std::optional<std::int64_t> pid = velquist::ParseInteger(argv[2], 1, 0xFFFFFFFF);
    if (!pid) return std::nullopt;
    return static_cast<std::uint32_t>(*pid);
}

// True when pid runs this very program file: the updater that holds the folder's instance mark and waits.
bool IsWaitingUpdater(std::uint32_t pid, const QString& ownPath) {
    const platform::ProcessHandle process = platform::ProcessHandle::OpenForTerminate(pid);
    const std::string own = platform::CanonicalPath(ownPath.toStdString());
    return process.valid() && !own.empty() && platform::SamePath(process.ImagePath(), own);
}

}  // namespace

FolderClaim FolderClaimFor(velquist::InstanceChannel::Claim claim) {
    return claim == velquist::InstanceChannel::Claim::Owner ? FolderClaim::Owner : FolderClaim::None;
}

int updaterMain(int argc, char* argv[]) {
    keepDownloadBuffersForReuse();
    const std::optional<std::uint32_t> elevatedFor = ElevatedFor(argc, argv);
    // Qt sees the program name alone.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    velquist::InstallFontSubstitutes();
    velquist::InstallStandardTranslations(app);

    if (elevatedFor) {
        // The updater that started this copy holds the folder's instance mark and waits for it; a start that
        // names any other process is not one the updater made.
        if (!IsWaitingUpdater(*elevatedFor, QCoreApplication::applicationFilePath())) {
            qCInfo(lcUpdate) << "refusing an elevated start for process" << *elevatedFor
                             << "which is no updater of this program";
            return kElevatedCopyNotUpdated;
        }
        UpdateWizard window(FolderClaim::ElevatedCopy);
        QObject::connect(&window, &UpdateWizard::ended, &app, [] { QCoreApplication::exit(0); });
        window.show();
        app.exec();
        return window.session().hasUpdated() ? kElevatedCopyUpdated : kElevatedCopyNotUpdated;
    }

    // One updater per program folder: a later start brings the running one's window to the front and ends
    // before it looks at the staging folder.
    velquist::InstanceChannel channel(QStringLiteral("velquist-update"),
                                      QString::fromStdString(velquist::ProgramFolder()));
    const velquist::InstanceChannel::Claim claim = channel.claimOrHandOver();
    if (claim == velquist::InstanceChannel::Claim::HandedOver ||
        claim == velquist::InstanceChannel::Claim::NoAnswer)
        return 0;
    UpdateWizard window(claim == velquist::InstanceChannel::Claim::Owner ? FolderClaim::Owner
                                                                         : FolderClaim::None);
    if (claim == velquist::InstanceChannel::Claim::Owner)
        channel.listen([&window] { return window.bringToFront(); });
    QObject::connect(&window, &UpdateWizard::ended, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}

}  // namespace updater
