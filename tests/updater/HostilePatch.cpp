#include "HostilePatch.h"

#include <zstd.h>

#include <string>

namespace {

QByteArray Frame(const std::string& content) {
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 19);
    if (ZSTD_isError(size)) return {};
    return QByteArray(out.data(), static_cast<qsizetype>(size));
}

}  // namespace

QByteArray HostilePatch(qint64 targetSize) {
    // The difference's five streams: records, runs of unchanged bytes, runs of changed ones, the changes and
    // the fresh bytes. Three zero bytes make one record; the streams together may hold 64 + 3 * targetSize.
    QByteArray patch("vqdiff1\n");
    patch += Frame(std::string(static_cast<std::size_t>(3 * targetSize), '\0'));
    for (int i = 0; i < 4; ++i) patch += Frame({});
    return patch;
}
