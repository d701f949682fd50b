// The client with the portal's origin and the main window's first page taken from its command line (base
// address, path): the end-to-end test of the portal's notifications copies it into its program folder
// under the client's name and points it at the demo portal on a free port. The shipped client has no such
// setting.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "ClientMain.h"
#include "MainWindow.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"

namespace {

QString g_startPage;

// Once the start-up has made the main window (its own first page is refused: not on the origin above).
void showStartPage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<velquist::MainWindow*>(widget)) {
            window->web().navigate(g_startPage);
            return;
        }
    }
    QTimer::singleShot(50, &showStartPage);
}

void armStartPage() {
    if (!g_startPage.isEmpty()) QTimer::singleShot(0, &showStartPage);
}

Q_COREAPP_STARTUP_FUNCTION(armStartPage)

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        const QString base = QString::fromLocal8Bit(argv[1]);
        velquist::PortalOrigins::setForTesting({base});
        g_startPage = base + QString::fromLocal8Bit(argv[2]);
    }
    return velquist::clientMain(1, argv);
}
