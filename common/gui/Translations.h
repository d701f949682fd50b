#pragma once

class QCoreApplication;

namespace velquist {

// Loads Qt's own Chinese texts, so the standard buttons of message boxes and dialogs (是, 否, 确定)
// speak the programs' language whatever the system locale is. Without the translation files the
// buttons keep Qt's English texts.
void InstallStandardTranslations(QCoreApplication& app);

}  // namespace velquist
