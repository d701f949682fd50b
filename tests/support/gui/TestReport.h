#pragma once
#include <QObject>

namespace velquist::test {

// QTest::qExec with the report written to a file first and then to the standard output. Under Wine the
// report that QtTest writes to the standard output itself never arrives there; through a file it does, on
// both systems. A command line that names its own output (-o) is left alone.
int execWithReport(QObject& test, int argc, char** argv);

// Before the QApplication exists: the offscreen platform of Qt for Windows reads fonts from a folder and
// complains when it has none; this points it at Windows' own fonts. Nothing changes elsewhere.
void useSystemFontsOffscreen();

}  // namespace velquist::test
