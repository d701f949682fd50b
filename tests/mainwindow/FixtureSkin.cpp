#include "FixtureSkin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace velquist::test {

namespace {

struct KeyInfo {
    const char* section;
    const char* key;
    QSize size;
};

// Sizes in pixels; every key gets its own colour from its position in this table.
const KeyInfo kKeys[] = {
    {"Config", "TopBackImage", {40, 60}},
    {"Config", "Logo", {100, 40}},
    {"Config", "MenuImage", {30, 20}},
    {"Config", "MenuHoverImage", {30, 20}},
    {"Config", "MenuClickImage", {30, 20}},
    {"Config", "MinImage", {25, 20}},
    {"Config", "MinHoverImage", {25, 20}},
    {"Config", "MinClickImage", {25, 20}},
    {"Config", "MaxImage", {27, 20}},
    {"Config", "MaxHoverImage", {27, 20}},
    {"Config", "MaxClickImage", {27, 20}},
    {"Config", "NormalImage", {28, 20}},
    {"Config", "NormalHoverImage", {28, 20}},
    {"Config", "NormalClickImage", {28, 20}},
    {"Config", "CloseImage", {35, 20}},
    {"Config", "CloseHoverImage", {35, 20}},
    {"Config", "CloseClickImage", {35, 20}},
    {"ToolBox", "Command1Image", {80, 30}},
    {"ToolBox", "Command1HoverImage", {80, 30}},
    {"ToolBox", "Command1ClickImage", {80, 30}},
    {"ToolBox", "Command2Image", {90, 30}},
    {"ToolBox", "Command2HoverImage", {90, 30}},
    {"ToolBox", "Command2ClickImage", {90, 30}},
};

const KeyInfo* Find(const QString& key) {
    for (const KeyInfo& info : kKeys) {
        if (key == QLatin1String(info.key)) return &info;
    }
    return nullptr;
}

}  // namespace

FixtureSkin::FixtureSkin(const QString& programFolder)
    : folder_(QDir(programFolder).filePath(QStringLiteral("Skin/default")) + QLatin1Char('/')) {
    QDir().mkpath(folder_);
    for (const KeyInfo& info : kKeys) {
        WriteImage(FileOf(QLatin1String(info.key)), info.size, ColorOf(QLatin1String(info.key)));
    }
    WriteIni();
}

QString FixtureSkin::Folder() const { return folder_; }

void FixtureSkin::WriteIni(const QString& backcolor, const QString& toolboxHeading,
                           const QMap<QString, QString>& overrides) const {
    QString text = QStringLiteral("[Config]\r\nbackcolor=%1\r\n").arg(backcolor);
    bool toolbox = false;
    for (const KeyInfo& info : kKeys) {
        if (!toolbox && QLatin1String(info.section) == QLatin1String("ToolBox")) {
            text += QStringLiteral("[%1]\r\n").arg(toolboxHeading);
            toolbox = true;
        }
        const QString key = QLatin1String(info.key);
        text += key + QLatin1Char('=') + overrides.value(key, FileOf(key)) + QStringLiteral("\r\n");
    }
    WriteRawIni(text.toUtf8());
}

void FixtureSkin::WriteRawIni(const QByteArray& content) const {
    QFile file(folder_ + QStringLiteral("Skin.ini"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
}

void FixtureSkin::WriteImage(const QString& relativePath, QSize size, QColor color) const {
    const QString path = folder_ + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
}

QSize FixtureSkin::SizeOf(const QString& key) {
    const KeyInfo* info = Find(key);
    return info != nullptr ? info->size : QSize();
}

QColor FixtureSkin::ColorOf(const QString& key) {
    int index = 0;
    for (const KeyInfo& info : kKeys) {
        if (key == QLatin1String(info.key)) break;
        ++index;
    }
    return QColor(QColor::fromHsv((index * 37) % 360, 200, 60 + (index * 7) % 150).rgb());
}

QString FixtureSkin::FileOf(const QString& key) { return key.toLower() + QStringLiteral(".png"); }

QStringList FixtureSkin::Keys() {
    QStringList keys;
    for (const KeyInfo& info : kKeys) keys << QLatin1String(info.key);
    return keys;
}

}  // namespace velquist::test
