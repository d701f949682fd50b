#include "SkinImage.h"

#include <QImageReader>

#include "AsciiText.h"
#include "ConfigFile.h"
#include "ProgramPaths.h"
#include "platform/paths.h"

namespace velquist {

namespace {

QColor FromColorValue(std::int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace

SkinPicture loadSkinImage(const std::string& section, const std::string& key) {
    const std::string value = ReadIni(section, key, SkinIniPath());
    // The value is appended as it stands; its '\\' separators become the system's own.
    std::string tail = value;
    for (char& c : tail) {
        if (c == '\\' || c == '/') c = platform::PathSeparator();
    }
    SkinPicture picture;
    picture.key = QString::fromStdString(key);
    // Skins are made where file names ignore letter case: "Close.PNG" names close.png.
    // Paths are UTF-8 here, the program folder's and Skin.ini's values alike (the settings layer converts
    // from the system's code page when it reads the file).
    picture.path = QString::fromStdString(platform::ResolveExistingPath(SkinFolder() + tail));
    QImageReader reader(picture.path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull()) picture.pixmap = QPixmap::fromImage(image);
    return picture;
}

std::optional<QColor> parseBackColor(const std::string& text) {
    const auto value = ParseInteger(TrimBlanks(text), 0, 0xFFFFFF);
    if (!value) return std::nullopt;
    return FromColorValue(static_cast<std::int32_t>(*value));
}

QColor readBackColor() {
    const auto color = parseBackColor(ReadIni("Config", "backcolor", SkinIniPath()));
    return color ? *color : FromColorValue(kDefaultBackColor);
}

}  // namespace velquist
