#include "EngineLanguage.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include "LogCategories.h"
#include "Translations.h"

namespace velquist {

QString engineLocale() { return QStringLiteral("zh-CN"); }

QString engineAcceptLanguage() { return QStringLiteral("zh-CN,zh;q=0.9"); }

void addEngineLanguageFlag(QByteArray& flags) {
    if (flags.contains("--lang=")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--lang=" + engineLocale().toLatin1();
}

void applyEngineLanguage(QWebEngineProfile& profile) {
    profile.setHttpAcceptLanguage(engineAcceptLanguage());
    static bool translated = false;
    if (translated || QCoreApplication::instance() == nullptr) return;
    translated = true;
    if (!InstallQtTranslation(QStringLiteral("qtwebengine_zh_CN")))
        qCInfo(lcBrowser) << "Qt WebEngine's Chinese texts were not found: its own texts stay in English";
}

}  // namespace velquist
