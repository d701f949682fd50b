#pragma once
#include <QApplication>
#include <QString>
#include <QTest>

#include <memory>

namespace velquist::test {

// Points HOME, the XDG folders and QtWebEngine's settings at a private temporary folder and selects the
// offscreen platform. Runs before the QApplication exists.
void PrepareEnvironment();

// A fresh program folder below the temporary folder (name may hold spaces and Chinese characters),
// holding a copy of the skin unless withSkin is false; it becomes the program folder (SetProgramFolder).
QString NewProgramFolder(const QString& name, bool withSkin = true);

// The first folder of $XDG_CONFIG_DIRS + "/autostart": where the machine-wide Run key lives here.
QString MachineAutostartFolder();

// Writes bytes to a file, replacing it.
void WriteFile(const QString& path, const QByteArray& bytes);

// Runs after the QApplication exists: keeps the browser engine off and the dpi at 15 twips per pixel.
void AfterApplication();

}  // namespace velquist::test

#define VQ_SHELL_TEST_MAIN(TestClass)           \
    int main(int argc, char** argv) {           \
        velquist::test::PrepareEnvironment();   \
        QApplication app(argc, argv);           \
        velquist::test::AfterApplication();     \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
