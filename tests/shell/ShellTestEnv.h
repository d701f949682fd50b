#pragma once
#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTest>

#include <functional>

#include "GuiTestEnvironment.h"

namespace velquist::test {

// A fresh program folder below the test's temporary folder (name may hold spaces and Chinese characters),
// holding a copy of the skin unless withSkin is false; it becomes the program folder (SetProgramFolder).
QString newProgramFolder(const QString& name, bool withSkin = true);

// The first folder of $XDG_CONFIG_DIRS + "/autostart": where the machine-wide Run key lives here.
QString machineAutostartFolder();

// Writes bytes to a file, replacing it.
void writeFile(const QString& path, const QByteArray& bytes);

// Calls open, which shows a modal dialog and returns once it is closed; meanwhile hands the active modal
// dialog to action, which answers whether it was the dialog it waits for, and rejects that dialog if action
// left it open (a failed check returns early: the modal dialog never stays waiting). True when it was.
bool withModalDialog(const std::function<void()>& open, const std::function<bool(QDialog&)>& action);

// The same for a dialog of one class: action runs only when the modal window is a Dialog.
template <typename Dialog>
bool withModalDialog(const std::function<void()>& open, const std::function<void(Dialog&)>& action) {
    return withModalDialog(open, [&action](QDialog& dialog) {
        auto* wanted = qobject_cast<Dialog*>(&dialog);
        if (wanted != nullptr) action(*wanted);
        return wanted != nullptr;
    });
}

// Runs after the QApplication exists: keeps the browser engine off and the dpi at 15 twips per pixel.
void prepareShellApplication();

}  // namespace velquist::test

// The shell tests run on the offscreen platform with its default screen, each in its own temporary HOME,
// XDG folders and program folders.
#define VQ_SHELL_TEST_MAIN(TestClass) \
    VQ_GUI_TEST_MAIN(TestClass, velquist::test::Platform::Offscreen, velquist::test::prepareShellApplication)
