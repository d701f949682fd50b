#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string>

// Reading the skin: every image is looked up in Skin.ini and loaded from disk each time it is needed, so a
// changed skin file shows at the next moment its picture is set.
namespace velquist {

struct SkinPicture {
    QPixmap pixmap;  // null when the key is absent or empty, or the file is missing or not a picture
    QString path;    // the image path that was tried
    QString key;     // the key it came from
};

// The picture named by key of section in the skin description.
SkinPicture loadSkinImage(const std::string& section, const std::string& key);

// The colour used when "backcolor" is missing or not a whole number: 15658734, a light grey.
inline constexpr std::int32_t kDefaultBackColor = 15658734;

// "backcolor" text as the platform's colour value: red in bits 0-7, green 8-15, blue 16-23. Empty when the
// text is not a whole decimal number within 0..16777215.
std::optional<QColor> parseBackColor(const std::string& text);

// The window's background colour from the skin, or the default.
QColor readBackColor();

}  // namespace velquist
