// Whether QTWEBENGINE_REMOTE_DEBUGGING opens a port once the engine runs, as a shipped build and as a
// Debug build prepare the engine's environment (the build is the one argument: shipped or debug). A
// shipped build must open none; the Debug build's open port shows the check can see one.
#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QtTest>

#include <cstdio>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "PageProbe.h"
#include "WebBrowser.h"
#include "WebEngineEnvironment.h"

using namespace velquist;

namespace {

bool PortOpen(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    return socket.waitForConnected(2000);
}

}  // namespace

int main(int argc, char** argv) {
    const bool shipped = argc > 1 && qstrcmp(argv[1], "shipped") == 0;
    test::prepareEnvironment(test::Platform::Offscreen);
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")))) return 2;
        port = probe.serverPort();
    }
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(port));
    // The client's own sequence, as the chosen build runs it.
    prepareWebEngineEnvironment(shipped ? EngineBuild::Shipped : EngineBuild::Debug);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    test::nameApplicationAsClient();
    BrowserProfile held;
    WebBrowser web;
    web.resize(300, 200);
    web.show();
    web.navigate(QStringLiteral("about:blank"));
    QSignalSpy loaded(probe::engineView(web), &QWebEngineView::loadFinished);
    if (!loaded.wait(30000)) {
        std::fprintf(stderr, "FAIL: the engine showed no page\n");
        return 1;
    }
    // The engine opens its port as it starts, before its first page is shown.
    QDeadlineTimer deadline(shipped ? 3000 : 20000);
    bool open = PortOpen(port);
    while (!open && !deadline.hasExpired()) {
        QTest::qWait(200);
        open = PortOpen(port);
    }
    if (open == shipped) {
        std::fprintf(stderr, "FAIL: a %s build %s the debugging port %u\n", shipped ? "shipped" : "Debug",
                     open ? "opened" : "did not open", unsigned(port));
        return 1;
    }
    return 0;
}
