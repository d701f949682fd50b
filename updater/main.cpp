#include <QApplication>

#include "frmMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    updater::frmMain window;
    QObject::connect(&window, &updater::frmMain::Ended, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
