// The yardstick for the client's start-up and memory: a bare QWebEngineView that loads one page and
// stays open, with the same engine settings the client runs with.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include "WebEngineEnvironment.h"

int main(int argc, char** argv) {
    velquist::prepareWebEngineEnvironment();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWebEngineView view;
    view.resize(980, 615);
    view.load(QUrl(QString::fromLocal8Bit(argc > 1 ? argv[1] : "http://127.0.0.1:8411/vlq_client.php")));
    view.show();
    return QApplication::exec();
}
