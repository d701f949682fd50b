#include "BrowserKeys.h"

#include <QKeySequence>
#include <QShortcut>

#include <functional>

#include "WebBrowser.h"

namespace velquist {

namespace {

void addKey(WebBrowser& web, const QKeySequence& key, const std::function<void()>& action) {
    auto* shortcut = new QShortcut(key, &web);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &web, action);
}

}  // namespace

void addBrowserKeys(WebBrowser& web) {
    WebBrowser* control = &web;
    addKey(web, QKeySequence(Qt::CTRL | Qt::Key_F), [control] { control->openFindBar(); });
    // The keypad's keys reach the same shortcuts: Qt tries a key without the keypad modifier when nothing
    // takes it with the modifier.
    for (const Qt::Key in : {Qt::Key_Equal, Qt::Key_Plus})
        addKey(web, QKeySequence(Qt::CTRL | in), [control] { control->zoomBy(kZoomStep); });
    addKey(web, QKeySequence(Qt::CTRL | Qt::Key_Minus), [control] { control->zoomBy(1 / kZoomStep); });
    addKey(web, QKeySequence(Qt::CTRL | Qt::Key_0), [control] { control->setZoomFactor(1.0); });
    addKey(web, QKeySequence(Qt::ALT | Qt::Key_Left), [control] { control->goBack(); });
    addKey(web, QKeySequence(Qt::ALT | Qt::Key_Right), [control] { control->goForward(); });
}

}  // namespace velquist
