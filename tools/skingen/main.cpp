// skingen: draws the pictures of assets/ and writes them into the folder given on the command line.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "IcoFile.h"
#include "Painting.h"
#include "Pictures.h"

namespace {

// Set to false by the first failed write and never set back, so the exit code tells whether every
// file was written.
bool g_ok = true;

void Report(const QString& path, bool ok) {
    // Successes go to stdout and failures to stderr, one line per file.
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    g_ok = g_ok && ok;
}

void SavePng(const QDir& root, const QString& relative, const QImage& image) {
    const QString path = root.filePath(relative);
    // A folder that cannot be made shows up as a failed save of the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    Report(path, image.save(path, "PNG"));
}

void SaveIco(const QDir& root, const QString& relative, QImage (*draw)(int)) {
    QList<QImage> images;
    // One image per IcoSizes entry, in that order, each drawn by the given function, then all
    // handed to WriteIco together.
    for (int size : skingen::IcoSizes()) images.append(draw(size));
    const QString path = root.filePath(relative);
    Report(path, skingen::WriteIco(path, images));
}

void SaveText(const QDir& root, const QString& relative, const QString& text) {
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A failed open and a short write both count as failure.
    Report(path, file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is already set, so no display is needed; this has to
    // happen before QGuiApplication is built, because the platform is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application exists, because QGuiApplication takes its own options out of
    // argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <assets folder>\n");
        return 2;
    }
    // Exits with 1 before anything is written.
    if (!skingen::LoadFonts()) {
        std::fprintf(stderr, "skingen: the CJK font (fonts-wqy-zenhei) is not installed\n");
        return 1;
    }
    // The folder argument is decoded with the locale's encoding.
    const QDir root(QString::fromLocal8Bit(argv[1]));
    using skingen::Glyph;
    using skingen::State;

    const QString skin = QStringLiteral("Skin/default/");
    SaveText(root, skin + QStringLiteral("Skin.ini"), skingen::SkinIni());
    SavePng(root, skin + QStringLiteral("top.png"), skingen::TopTile());
    SavePng(root, skin + QStringLiteral("logo.png"), skingen::Logo());
    // These stems must match the ones SkinIni writes; normal is the restore glyph.
    const struct {
        const char* file;
        Glyph glyph;
    } buttons[] = {{"menu", Glyph::Menu},
                   {"min", Glyph::Minimize},
                   {"max", Glyph::Maximize},
                   {"normal", Glyph::Restore},
                   {"close", Glyph::Close}};
    for (const auto& b : buttons) {
        const QString stem = skin + QString::fromLatin1(b.file);
        SavePng(root, stem + QStringLiteral(".png"), skingen::WindowButton(b.glyph, State::Normal));
        SavePng(root, stem + QStringLiteral("_hover.png"), skingen::WindowButton(b.glyph, State::Hover));
        SavePng(root, stem + QStringLiteral("_down.png"), skingen::WindowButton(b.glyph, State::Pressed));
    }
    // The numbers 1 and 2 also choose the caption and icon in PortalTab and the Command keys in
    // SkinIni.
    for (int n = 1; n <= 2; ++n) {
        const QString stem = skin + QStringLiteral("tab%1").arg(n);
        SavePng(root, stem + QStringLiteral(".png"), skingen::PortalTab(n, State::Normal));
        SavePng(root, stem + QStringLiteral("_hover.png"), skingen::PortalTab(n, State::Hover));
        SavePng(root, stem + QStringLiteral("_sel.png"), skingen::PortalTab(n, State::Pressed));
    }

    SavePng(root, QStringLiteral("icons/velquist-16.png"), skingen::ProgramIcon(16));
    SavePng(root, QStringLiteral("icons/velquist.png"), skingen::ProgramIcon(256));
    // ProgramIcon is passed as the draw function and is called once per size.
    SaveIco(root, QStringLiteral("icons/velquist.ico"), skingen::ProgramIcon);
    // The Linux menu's icon in the hicolor theme's sizes, installed as "velquist" by the packages.
    for (int size : skingen::IcoSizes())
        SavePng(root, QStringLiteral("icons/hicolor/%1x%1/velquist.png").arg(size),
                skingen::ProgramIcon(size));
    SavePng(root, QStringLiteral("icons/tray-16.png"), skingen::TrayIcon());
    SavePng(root, QStringLiteral("icons/update.png"), skingen::UpdateIcon(256));
    SaveIco(root, QStringLiteral("icons/update.ico"), skingen::UpdateIcon);

    SavePng(root, QStringLiteral("pictures/quit.png"), skingen::QuitPicture());
    SavePng(root, QStringLiteral("pictures/ad-back.png"), skingen::PopupBackground());
    SavePng(root, QStringLiteral("pictures/ad-close.png"), skingen::PopupClose());
    SavePng(root, QStringLiteral("pictures/about-back.png"), skingen::AboutBackground());
    SavePng(root, QStringLiteral("pictures/about-close.png"), skingen::AboutClose());
    SavePng(root, QStringLiteral("pictures/about-ok.png"), skingen::AboutOk());
    SavePng(root, QStringLiteral("pictures/update-banner.png"), skingen::UpdateBanner());
    // 0 when every write succeeded, 1 otherwise; 2 is used only for a wrong argument count.
    return g_ok ? 0 : 1;
}
