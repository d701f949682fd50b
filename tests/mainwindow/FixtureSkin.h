#pragma once
#include <QColor>
#include <QMap>
#include <QSize>
#include <QString>

namespace velquist::test {

// A complete skin "default" written into a program folder: Skin.ini with every key and one PNG per key,
// each of a known size and its own colour, so a test can tell which picture a control shows.
class FixtureSkin {
public:
    explicit FixtureSkin(const QString& programFolder);

    QString Folder() const;  // program folder + /Skin/default/
    // Rewrites Skin.ini; toolboxHeading is the tab section's heading as written in the file.
    void WriteIni(const QString& backcolor = QStringLiteral("16777215"),
                  const QString& toolboxHeading = QStringLiteral("ToolBox"),
                  const QMap<QString, QString>& overrides = {}) const;
    void WriteRawIni(const QByteArray& content) const;
    // Writes an image file (relative to the skin folder) filled with color.
    void WriteImage(const QString& relativePath, QSize size, QColor color) const;

    // Size and colour of the default file of a key.
    static QSize SizeOf(const QString& key);
    static QColor ColorOf(const QString& key);
    static QString FileOf(const QString& key);
    static QStringList Keys();

private:
    QString folder_;
};

}  // namespace velquist::test
