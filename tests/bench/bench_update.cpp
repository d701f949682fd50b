// Runs the updater's download sequence without its window: the version check against the portal, then
// every listed file (skipped, patched or fetched) into the program folder. Prints the seconds from the start
// of the sequence to the commit; exits 0 only when the folder was updated.
//   bench_update <portal base address> <program folder>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include "DownloadControl.h"
#include "DownloadMemory.h"
#include "ProgramFolder.h"
#include "UpdateSession.h"
#include "UpdateTarget.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_update <portal base address> <program folder>\n";
        return 2;
    }
    updater::keepDownloadBuffersForReuse();  // as the updater's main() does
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    updater::SetPortalBaseForTesting(argv[1]);
    velquist::SetProgramFolder(argv[2]);
    updater::DownloadControl download;
    updater::UpdateSession session(&download, updater::FolderClaim::Owner);
    QElapsedTimer timer;
    QObject::connect(&session, &updater::UpdateSession::checkFinished, [&] {
        if (!session.updateOffered()) {
            QTextStream(stderr) << "no update offered\n";
            QApplication::exit(1);
            return;
        }
        timer.start();
        session.startDownload();
    });
    QObject::connect(&session, &updater::UpdateSession::finished, [&] {
        QTextStream(stdout) << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << '\n';
        QApplication::exit(0);
    });
    QObject::connect(&session, &updater::UpdateSession::stopped,
                     [&](updater::UpdateSession::StopReason reason, qint32 code, const QString& entry) {
                         QTextStream(stderr) << "update stopped: " << static_cast<int>(reason) << ' ' << code
                                             << ' ' << entry << '\n';
                         QApplication::exit(1);
                     });
    QTimer::singleShot(0, [&] { session.startCheck(); });
    return QApplication::exec();
}
