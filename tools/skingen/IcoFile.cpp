/*
 * Builds an icon file in memory and writes it in one go. The layout is a 6-byte header, a 16-byte
 * directory entry per image, then each image's data in the same order. Images 256 pixels wide or
 * more are stored as PNG, smaller ones as 32-bit DIBs with an AND mask. Every number goes through
 * Put16 and Put32 as little-endian.
 */
#include "IcoFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace skingen {

namespace {

void Put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray PngData(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// BITMAPINFOHEADER, bottom-up BGRA rows, then the 1-bit AND mask (rows padded to 32 bits).
QByteArray DibData(const QImage& source) {
    // The image is converted to non-premultiplied ARGB32, so the stored colours carry straight
    // alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QByteArray out;
    Put32(out, 40);
    Put32(out, quint32(w));
    Put32(out, quint32(h * 2));  // colour rows plus mask rows
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // BI_RGB
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Rows are written bottom-up, as a DIB with a positive height expects.
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) Put32(out, line[x]);  // ARGB32 in memory order is B, G, R, A
    }
    // Mask rows pad to whole 4-byte words: width 48 gives ((48 + 31) / 32) * 4 = 8 bytes.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

}  // namespace

bool WriteIco(const QString& path, const QList<QImage>& images) {
    QList<QByteArray> blobs;
    for (const QImage& image : images) blobs.append(image.width() >= 256 ? PngData(image) : DibData(image));

    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, quint16(images.size()));
    // The first blob follows the header and the directory: with three images it starts at 6 + 16 *
    // 3 = 54.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        const int h = images[i].height();
        // The directory byte holds 0 for 256, which does not fit in a byte.
        out.append(char(w >= 256 ? 0 : w));
        out.append(char(h >= 256 ? 0 : h));
        out.append(char(0));  // no palette
        out.append(char(0));
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, quint32(blobs[i].size()));
        Put32(out, offset);
        offset += quint32(blobs[i].size());
    }
    for (const QByteArray& blob : blobs) out.append(blob);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Success needs every byte written and flushed.
    return file.write(out) == out.size() && file.flush();
}

}  // namespace skingen
