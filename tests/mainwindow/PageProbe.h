#pragma once
#include <QStringList>
#include <QVariant>

class QWebEngineView;
class QWebEnginePage;

namespace velquist {
class WebBrowser;
}

// What the real-engine tests look into: the engine's view of a control, a script's result, the
// velquist.browser lines logged, and clicks on an element.
namespace probe {

QWebEngineView* engineView(const velquist::WebBrowser& web);
// The script's value, waited for; an invalid QVariant when the engine gave none within the wait. Checks
// repeated until a condition holds wait briefly: a page between documents answers only once it is loaded.
QVariant evaluate(QWebEnginePage* page, const QString& script, int waitMs = 20000);
// The value of the promise the script's expression makes, as a string ("timeout" when it stays pending).
QString settle(QWebEnginePage* page, const QString& promise);
// Starts recording the velquist.browser lines (switched on for the run).
void recordBrowserLog();
QStringList browserLog();
// Clicks the middle of the element selector names, as the member would.
bool clickElement(QWebEngineView* view, const QString& selector);

}  // namespace probe
