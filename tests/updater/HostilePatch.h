#pragma once
#include <QByteArray>

// A copy-and-add patch as a hostile channel could serve it: its records cover nothing (add 0, fresh 0,
// seek 0), as many as the patch format lets a difference for a file of `targetSize` bytes hold, in a few
// kilobytes of zstd frames. An applier that keeps its records in memory costs gigabytes on it.
QByteArray HostilePatch(qint64 targetSize);
