#pragma once
// Writes a Windows .ico holding several sizes of one icon (what windres and the shell expect).

#include <QImage>
#include <QList>
#include <QString>

namespace skingen {

// Sizes up to 128 are stored as 32-bit DIBs with an AND mask, 256 as PNG (as Windows' own icons are).
// Returns false when the file cannot be written.
bool WriteIco(const QString& path, const QList<QImage>& images);

}  // namespace skingen
