// The yardstick for the client's start-up and memory: a bare QWebEngineView that loads one page and
// stays open, with the same engine settings the client runs with. With --tray it also hides and shows
// as the client does in the tray, driven by lines on its standard input: "hide" hides the view and
// freezes its page as soon as the engine allows, then discards it after the same delay as the client
// (HiddenPagePolicy::discardDelayMs, shortened by VELQUIST_DISCARD_DELAY_MS); "show" makes the page
// active and shows the view again.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "HiddenPagePolicy.h"
#include "WebEngineEnvironment.h"

using State = QWebEnginePage::LifecycleState;

int main(int argc, char** argv) {
    velquist::prepareWebEngineEnvironment();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWebEngineView view;
    view.resize(980, 615);
    view.load(QUrl(QString::fromLocal8Bit(argc > 1 ? argv[1] : "http://127.0.0.1:8411/vlq_client.php")));
    view.show();
    if (argc < 3 || std::strcmp(argv[2], "--tray") != 0) return QApplication::exec();

    QWebEnginePage* page = view.page();
    QTimer discard;
    discard.setSingleShot(true);
    discard.setInterval(static_cast<int>(velquist::HiddenPagePolicy::discardDelayMs()));
    QObject::connect(&discard, &QTimer::timeout, [page] {
        if (page->lifecycleState() == State::Frozen && page->recommendedState() == State::Discarded)
            page->setLifecycleState(State::Discarded);
    });
    QObject::connect(page, &QWebEnginePage::recommendedStateChanged, [page, &view](State recommended) {
        if (!view.isVisible() && page->lifecycleState() == State::Active && recommended != State::Active)
            page->setLifecycleState(State::Frozen);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) {
            input.setEnabled(false);
            return;
        }
        if (c != '\n') {
            line += c;
            return;
        }
        if (line == "hide") {
            view.hide();
            if (page->recommendedState() != State::Active) page->setLifecycleState(State::Frozen);
            discard.start();
        } else if (line == "show") {
            discard.stop();
            page->setLifecycleState(State::Active);
            view.show();
        }
        line.clear();
    });
    return QApplication::exec();
}
