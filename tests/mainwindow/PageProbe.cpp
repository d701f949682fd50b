#include "PageProbe.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "WebBrowser.h"
#include "WebEnginePageView.h"

namespace probe {

namespace {

QMutex g_logLock;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category == nullptr || QLatin1String(context.category) != QLatin1String("velquist.browser")) {
        if (g_previous != nullptr) g_previous(type, context, message);
        return;
    }
    if (qEnvironmentVariableIsSet("VQ_SHOW_BROWSER_LOG")) std::fprintf(stderr, "%s\n", qPrintable(message));
    QMutexLocker lock(&g_logLock);
    g_log << message;
}

}  // namespace

QWebEngineView* engineView(const velquist::WebBrowser& web) {
    auto* page = qobject_cast<velquist::WebEnginePageView*>(web.view());
    return page != nullptr ? page->webView() : nullptr;
}

QVariant evaluate(QWebEnginePage* page, const QString& script, int waitMs) {
    // The engine may answer after the wait (or only when the page goes): the answer outlives this call.
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    QDeadlineTimer deadline(waitMs);
    while (!answer->done && !deadline.hasExpired()) QTest::qWait(10);
    return answer->value;
}

QString settle(QWebEnginePage* page, const QString& promise) {
    evaluate(page, QStringLiteral("window.__settled = undefined; Promise.resolve().then(() => (%1))"
                                  ".then(v => { window.__settled = String(v); },"
                                  " e => { window.__settled = (e && e.name) ? e.name : String(e); }); 1")
                       .arg(promise));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QVariant v = evaluate(page, QStringLiteral("window.__settled"), 1000);
        if (v.isValid() && !v.isNull()) return v.toString();
        QTest::qWait(50);
    }
    return QStringLiteral("timeout");
}

void recordBrowserLog() {
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.browser.info=true"));
    g_previous = qInstallMessageHandler(Record);
}

QStringList browserLog() {
    QMutexLocker lock(&g_logLock);
    return g_log;
}

bool clickElement(QWebEngineView* view, const QString& selector) {
    const QVariant rect =
        evaluate(view->page(), QStringLiteral("(function(){var r=document.querySelector('%1')"
                                              ".getBoundingClientRect();return [r.x+r.width/2,"
                                              "r.y+r.height/2];})()")
                                   .arg(selector));
    const QVariantList xy = rect.toList();
    if (xy.size() != 2 || view->focusProxy() == nullptr) return false;
    const double zoom = view->zoomFactor();
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(xy[0].toDouble() * zoom), int(xy[1].toDouble() * zoom)));
    return true;
}

}  // namespace probe
