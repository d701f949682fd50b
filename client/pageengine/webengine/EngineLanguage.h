#pragma once
#include <QByteArray>
#include <QString>

class QWebEngineProfile;

namespace velquist {

// The engine speaks the program's language, Chinese, whatever the system's locale: its own texts
// (form-validation bubbles, its dialogs; the engine reads them from its zh-CN locale file), the language
// pages see (navigator.language) and the Accept-Language header its requests carry.

// The engine's locale, as Chromium names it.
QString engineLocale();
// The Accept-Language header of every request.
QString engineAcceptLanguage();
// Adds the engine's locale flag (--lang) to the engine's flags, unless they choose a language already.
void addEngineLanguageFlag(QByteArray& flags);
// Sets the profile's Accept-Language and loads Qt WebEngine's Chinese texts beside Qt's (once a run;
// needs the application).
void applyEngineLanguage(QWebEngineProfile& profile);

}  // namespace velquist
