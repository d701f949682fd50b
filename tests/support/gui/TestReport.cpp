#include "TestReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <iostream>
#include <vector>

namespace velquist::test {

int execWithReport(QObject& test, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) return QTest::qExec(&test, argc, argv);
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return QTest::qExec(&test, argc, argv);
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    QByteArray output = QFile::encodeName(report) + ",txt";
    QByteArray option("-o");
    std::vector<char*> args(argv, argv + argc);
    args.push_back(option.data());
    args.push_back(output.data());
    const int result = QTest::qExec(&test, static_cast<int>(args.size()), args.data());
    QFile file(report);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        std::cout.write(text.constData(), text.size());
        std::cout.flush();
    } else {
        std::cout << "the test report " << report.toStdString() << " could not be read" << std::endl;
    }
    return result;
}

void useSystemFontsOffscreen() {
    const QString windows = qEnvironmentVariable("WINDIR");
    if (windows.isEmpty() || !qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) return;
    qputenv("QT_QPA_FONTDIR",
            QFile::encodeName(QDir::fromNativeSeparators(windows) + QStringLiteral("/Fonts")));
}

}  // namespace velquist::test
