#pragma once
#include <QCoreApplication>
#include <QObject>

namespace velquist::test {

// QTest::qExec with the report written to a file first and then to the standard output. Under Wine the
// report that QtTest writes to the standard output itself never arrives there; through a file it does, on
// both systems. A run that passed but skipped a function or row ends with kSkippedExitCode, one whose
// report cannot be read fails. A command line that names its own output (-o) is left alone.
int execWithReport(QObject& test, int argc, char** argv);

// Before the QApplication exists: the offscreen platform of Qt for Windows reads fonts from a folder and
// complains when it has none; this points it at Windows' own fonts. Nothing changes elsewhere.
void useSystemFontsOffscreen();

}  // namespace velquist::test

// main() for a QtTest class that needs no widgets, with the report of execWithReport.
#define VQ_GUILESS_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                            \
        QCoreApplication app(argc, argv);                        \
        TestClass test;                                          \
        return velquist::test::execWithReport(test, argc, argv); \
    }
