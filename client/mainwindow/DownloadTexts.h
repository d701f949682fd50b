#pragma once
#include <QString>

#include "DownloadList.h"

namespace velquist {

// The texts the download bar and the tray show for one download.

// "512 字节", "1.5 KB", "12.3 MB", "1.02 GB".
QString downloadSizeText(qint64 bytes);
// 0 to 100, or -1 while the size is not known.
int downloadPercent(qint64 received, qint64 total);
// While it runs: "正在下载“a.pdf”：45%（1.2 MB / 2.6 MB）", or without a known size
// "正在下载“a.pdf”：已下载 1.2 MB".
QString downloadProgressText(const DownloadList::Entry& entry);
// At its end: done (under which name), failed and why, or cancelled.
QString downloadEndText(const DownloadList::Entry& entry);

}  // namespace velquist
