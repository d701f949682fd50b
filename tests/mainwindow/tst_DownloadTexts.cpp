// The arithmetic of downloads: size texts, shares, and the numbered names a file gets beside one of the
// same name.
#include <QtTest>

#include "DownloadFiles.h"
#include "DownloadTexts.h"
#include "GuiTestEnvironment.h"

using namespace velquist;

class DownloadTextsTest : public QObject {
    Q_OBJECT
private slots:
    void sizeTexts_data();
    void sizeTexts();
    void percents_data();
    void percents();
    void numberedPaths_data();
    void numberedPaths();
};

void DownloadTextsTest::sizeTexts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << qint64(0) << "0 字节";
    QTest::newRow("under a kilobyte in bytes") << qint64(1023) << "1023 字节";
    QTest::newRow("a kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("trailing zeros dropped") << qint64(1536) << "1.5 KB";
    QTest::newRow("three digits kept") << qint64(12900000) << "12.3 MB";
    QTest::newRow("no decimals past 100") << qint64(200) * 1024 * 1024 << "200 MB";
    QTest::newRow("gigabytes") << qint64(1100) * 1024 * 1024 << "1.07 GB";
    QTest::newRow("no unit past terabytes") << qint64(5000) * 1024 * 1024 * 1024 * 1024 << "5000 TB";
}

void DownloadTextsTest::sizeTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(downloadSizeText(bytes), text);
}

void DownloadTextsTest::percents_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("size unknown") << qint64(500) << qint64(-1) << -1;
    QTest::newRow("empty file announced") << qint64(0) << qint64(0) << -1;
    QTest::newRow("rounded down, never 100 before the end") << qint64(999) << qint64(1000) << 99;
    QTest::newRow("whole") << qint64(1000) << qint64(1000) << 100;
    QTest::newRow("more than announced") << qint64(1200) << qint64(1000) << 100;
    QTest::newRow("half of 8 GB") << qint64(4) * 1024 * 1024 * 1024 << qint64(8) * 1024 * 1024 * 1024 << 50;
}

void DownloadTextsTest::percents() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(downloadPercent(received, total), percent);
}

void DownloadTextsTest::numberedPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("before the type") << "/d/report.pdf"
                                     << "/d/report (1).pdf";
    QTest::newRow("last type only") << "/d/a.tar.gz"
                                    << "/d/a.tar (1).gz";
    QTest::newRow("no type") << "/d/README"
                             << "/d/README (1)";
    QTest::newRow("a leading dot is no type") << "/d/.profile"
                                              << "/d/.profile (1)";
    QTest::newRow("dots in the folder are not the file's") << "/d.e/notes"
                                                           << "/d.e/notes (1)";
    QTest::newRow("arriving data") << "/d/a.pdf.velquist-part"
                                   << "/d/a.pdf (1).velquist-part";
}

void DownloadTextsTest::numberedPaths() {
    QFETCH(QString, path);
    QFETCH(QString, numbered);
    QCOMPARE(numberedPath(path, 1), numbered);
}

VQ_GUI_TEST_MAIN(DownloadTextsTest, velquist::test::Platform::Offscreen, nullptr)

#include "tst_DownloadTexts.moc"
