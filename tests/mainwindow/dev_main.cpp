// Stand-in client for trying the main window by hand: skin "default", tab 1, no tray.
#include <QApplication>

#include "WebEngineEnvironment.h"
#include "frmMain.h"
#include "modGlobal.h"

int main(int argc, char** argv) {
    velquist::PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    velquist::SkinName = "default";
    velquist::SelectedTab = 1;
    velquist::frmMain window(nullptr);
    window.show();
    return QApplication::exec();
}
