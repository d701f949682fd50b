#pragma once
// What every GUI test sets up before its QApplication exists: HOME and the XDG folders in a private
// temporary folder, the offscreen platform, and the browser engine's environment as the client sets it.
#include <QString>
#include <QTest>

#include "TestReport.h"

namespace velquist::test {

enum class Platform {
    // Always the offscreen platform, with its own default screen.
    Offscreen,
    // The platform QT_QPA_PLATFORM names (an end-to-end run picks xcb); without one the offscreen platform
    // with a 1920 x 1080 screen at 96 dpi, larger than the main window's design size.
    OffscreenUnlessChosen,
};

// Call before the QApplication exists; the temporary folder goes when the test program ends.
void prepareEnvironment(Platform platform);

// The temporary folder that holds HOME and the XDG folders.
QString environmentRoot();

// Drops the offscreen platform's notes about requests it cannot carry out. Call once the test runs (the
// test library installs its own message handler when it starts).
void quietPlatformWarnings();

// Names the application as the client names itself (the browser engine's profile folders follow it).
void nameApplicationAsClient();

// The whole of a GUI test's main(): the environment, the QApplication, afterApplication (may be null),
// then runTest.
int runGuiTest(int argc, char** argv, Platform platform, void (*afterApplication)(),
               int (*runTest)(int argc, char** argv));

}  // namespace velquist::test

// main() for a QtTest class; afterApplication runs once the QApplication exists (nullptr: nothing).
#define VQ_GUI_TEST_MAIN(TestClass, platform, afterApplication)                                         \
    int main(int argc, char** argv) {                                                                   \
        return velquist::test::runGuiTest(argc, argv, platform, afterApplication, [](int c, char** v) { \
            TestClass test;                                                                             \
            return velquist::test::execWithReport(test, c, v);                                          \
        });                                                                                             \
    }
