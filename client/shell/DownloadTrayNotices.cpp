#include "DownloadTrayNotices.h"

#include <QFileInfo>
#include <QIcon>

#include "DownloadList.h"
#include "DownloadTexts.h"
#include "TrayIcon.h"

namespace velquist {

namespace {

const QString kStartedTitle = QStringLiteral("正在下载");
const QString kDoneTitle = QStringLiteral("下载完成");
const QString kFailedTitle = QStringLiteral("下载失败");
const QString kStartedText = QStringLiteral("“%1”正在下载，下载结束时会在这里告诉您。");

}  // namespace

DownloadTrayNotices::DownloadTrayNotices(TrayIcon& tray, std::function<bool()> shouldTell,
                                         std::function<void()> showWindow, QObject* parent)
    : QObject(parent), tray_(tray), shouldTell_(std::move(shouldTell)), showWindow_(std::move(showWindow)) {
    DownloadList* list = DownloadList::current();
    if (list == nullptr) return;
    connect(list, &DownloadList::added, this, &DownloadTrayNotices::onAdded);
    connect(list, &DownloadList::finished, this, &DownloadTrayNotices::onFinished);
}

void DownloadTrayNotices::onAdded(int id) {
    if (!shouldTell_()) return;
    const auto entry = DownloadList::current()->entry(id);
    if (entry) show(kStartedTitle, kStartedText.arg(QFileInfo(entry->path).fileName()));
}

void DownloadTrayNotices::onFinished(int id) {
    if (!shouldTell_()) return;
    const auto entry = DownloadList::current()->entry(id);
    // A cancel is the member's own doing (or the program's end): nothing to tell.
    if (!entry || entry->state == DownloadList::State::Cancelled) return;
    show(entry->state == DownloadList::State::Done ? kDoneTitle : kFailedTitle, downloadEndText(*entry));
}

void DownloadTrayNotices::show(const QString& title, const QString& text) {
    tray_.showMessage(title, text, QIcon(), showWindow_);
}

}  // namespace velquist
