#include "HeldInputProbe.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace velquist {

namespace {

// The world of the client's own scripts (ApplicationWorld: apart from the page's).
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;

const char* const kTypedTextScript = R"JS((() => {
    const notText = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'hidden', 'range',
                             'color', 'image']);
    const edited = new Set();
    const isField = (t) => t instanceof HTMLTextAreaElement ||
        (t instanceof HTMLInputElement && !notText.has(t.type)) || (t instanceof HTMLElement && t.isContentEditable);
    const textOf = (t) => (t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement) ? t.value : t.textContent;
    window.addEventListener('input', (e) => {
        const t = e.composedPath()[0];
        if (e.isTrusted && isField(t)) edited.add(t);
    }, true);
    window.addEventListener('submit', (e) => {
        for (const t of [...edited]) if (e.target instanceof Node && e.target.contains(t)) edited.delete(t);
    }, true);
    window.__velquistHoldsTypedText = () => {
        for (const t of [...edited]) {
            if (!t.isConnected) { edited.delete(t); continue; }
            if (String(textOf(t) || '').trim() !== '') return true;
        }
        return false;
    };
})();)JS";

const char* const kBeforeUnloadScript = R"JS((() => {
    const proto = EventTarget.prototype;
    const add = proto.addEventListener, remove = proto.removeEventListener;
    const held = [new Set(), new Set()];
    const phase = (o) => ((typeof o === 'boolean' ? o : !!(o && o.capture)) ? 1 : 0);
    const own = (target) => target === window || target === undefined || target === null;
    proto.addEventListener = function (type, listener, options) {
        if (type === 'beforeunload' && listener && own(this)) held[phase(options)].add(listener);
        return add.apply(this, arguments);
    };
    proto.removeEventListener = function (type, listener, options) {
        if (type === 'beforeunload' && own(this)) held[phase(options)].delete(listener);
        return remove.apply(this, arguments);
    };
    Object.defineProperty(window, '__velquistAsksBeforeLeaving', {
        value: () => held[0].size + held[1].size > 0 || typeof window.onbeforeunload === 'function',
    });
})();)JS";

const char* const kAskTypedText =
    "typeof window.__velquistHoldsTypedText === 'function' ? window.__velquistHoldsTypedText() : null";
const char* const kAskBeforeUnload =
    "typeof window.__velquistAsksBeforeLeaving === 'function' ? window.__velquistAsksBeforeLeaving() : null";

QWebEngineScript makeScript(const QString& name, const char* source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(QString::fromUtf8(source));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

std::optional<bool> toAnswer(const QVariant& value) {
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

}  // namespace

HeldInputProbe::HeldInputProbe(QWebEnginePage* page) : QObject(page), page_(page) {
    page->scripts().insert(makeScript(QStringLiteral("velquist-typed-text"), kTypedTextScript, kOwnWorld));
    page->scripts().insert(makeScript(QStringLiteral("velquist-before-unload"), kBeforeUnloadScript,
                                      QWebEngineScript::MainWorld));
}

void HeldInputProbe::ask(std::function<void(std::optional<bool>)> answer) {
    QPointer<QWebEnginePage> page = page_;
    page_->runJavaScript(QString::fromUtf8(kAskTypedText), kOwnWorld, [page, answer](const QVariant& typed) {
        const std::optional<bool> holdsTyped = toAnswer(typed);
        if (page == nullptr || !holdsTyped) {
            answer(std::nullopt);
            return;
        }
        if (*holdsTyped) {
            answer(true);
            return;
        }
        page->runJavaScript(QString::fromUtf8(kAskBeforeUnload), QWebEngineScript::MainWorld,
                            [answer](const QVariant& asks) { answer(toAnswer(asks)); });
    });
}

}  // namespace velquist
