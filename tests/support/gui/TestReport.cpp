/*
 * Runs a QtTest object with its report routed through a temporary file, copies that report to
 * standard output, and turns a passing run that skipped anything into the skip exit code.
 */
#include "TestReport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <iostream>
#include <vector>

#include "SkipExitCode.h"

namespace velquist::test {

namespace {

// The number of skipped functions and rows from the report's "Totals:" line.
int SkippedCount(const QByteArray& report) {
    // Multiline, so ^ matches the Totals line anywhere in the report: "Totals: 5 passed, 0 failed,
    // 2 skipped, ..." gives 2; no such line gives 0.
    static const QRegularExpression totals(QStringLiteral("^Totals: .*\\b(\\d+) skipped\\b"),
                                           QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = totals.match(QString::fromUtf8(report));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace

int execWithReport(QObject& test, int argc, char** argv) {
    // Any -o on the command line means the caller picked its output, so the report is not
    // redirected.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) return QTest::qExec(&test, argc, argv);
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return QTest::qExec(&test, argc, argv);
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    // QtTest's "-o file,format" form: a plain text report in the temporary file.
    QByteArray output = QFile::encodeName(report) + ",txt";
    QByteArray option("-o");
    std::vector<char*> args(argv, argv + argc);
    args.push_back(option.data());
    args.push_back(output.data());
    const int result = QTest::qExec(&test, static_cast<int>(args.size()), args.data());
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "the test report " << report.toStdString() << " could not be read" << std::endl;
        // A run that passed is still failed when its report is lost.
        return result == 0 ? 1 : result;
    }
    const QByteArray text = file.readAll();
    std::cout.write(text.constData(), text.size());
    std::cout.flush();
    if (result == 0 && SkippedCount(text) > 0) return kSkippedExitCode;
    return result;
}

void useSystemFontsOffscreen() {
    const QString windows = qEnvironmentVariable("WINDIR");
    // WINDIR is set only on Windows; a font folder the caller named is kept.
    if (windows.isEmpty() || !qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) return;
    qputenv("QT_QPA_FONTDIR",
            QFile::encodeName(QDir::fromNativeSeparators(windows) + QStringLiteral("/Fonts")));
}

}  // namespace velquist::test
