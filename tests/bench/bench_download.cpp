// Times the updater's download control fetching one address into a folder; prints the seconds taken.
//   bench_download <address> <folder>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include "DownloadControl.h"
#include "DownloadMemory.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_download <address> <folder>\n";
        return 2;
    }
    updater::keepDownloadBuffersForReuse();  // as the updater's main() does
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    updater::DownloadControl dl;
    dl.setDownloadUrl(QString::fromLocal8Bit(argv[1]));
    dl.setDownloadFolder(QString::fromLocal8Bit(argv[2]));
    QElapsedTimer timer;
    int code = 0;
    QObject::connect(&dl, &updater::DownloadControl::downloadCompleted, [&] {
        QTextStream(stdout) << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << '\n';
        QApplication::exit(0);
    });
    QObject::connect(
        &dl, &updater::DownloadControl::downloadFailed, [&](qint32 failure, const QVariant& why) {
            QTextStream(stderr) << "download failed: " << failure << ' ' << why.toString() << '\n';
            code = 1;
            QApplication::exit(1);
        });
    QTimer::singleShot(0, [&] {
        timer.start();
        dl.startDownload();
    });
    const int result = QApplication::exec();
    return code != 0 ? code : result;
}
