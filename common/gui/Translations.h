#pragma once

class QCoreApplication;
class QString;

namespace velquist {

// Loads Qt's own Chinese texts, so the standard buttons of message boxes and dialogs (是, 否, 确定)
// speak the programs' language whatever the system locale is. Without the translation files the
// buttons keep Qt's English texts.
void InstallStandardTranslations(QCoreApplication& app);

// Loads one of Qt's translation files ("qtwebengine_zh_CN") from the same places; false when it is in
// neither. Needs the application.
bool InstallQtTranslation(const QString& name);

}  // namespace velquist
