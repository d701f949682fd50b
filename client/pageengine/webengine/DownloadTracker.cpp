#include "DownloadTracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

#include "DownloadFiles.h"
#include "DownloadList.h"
#include "DownloadRules.h"
#include "LogCategories.h"

namespace velquist {

namespace {

using Request = QWebEngineDownloadRequest;

// The engine's reason for a body shorter than the server announced, which Qt's list of reasons lacks.
constexpr int kServerContentLengthMismatch = 38;

const QString kCannotPlace = QStringLiteral("无法以所选的名字保存文件");

}  // namespace

QString interruptText(int reason) {
    switch (reason) {
        case Request::FileAccessDenied:
            return QStringLiteral("没有写入所选文件夹的权限");
        case Request::FileNoSpace:
            return QStringLiteral("磁盘空间不足");
        case Request::FileNameTooLong:
            return QStringLiteral("文件名太长");
        case Request::FileTooLarge:
            return QStringLiteral("文件太大，所选位置无法保存");
        case Request::FileVirusInfected:
        case Request::FileBlocked:
        case Request::FileSecurityCheckFailed:
            return QStringLiteral("文件被系统的安全检查拦截");
        case Request::FileTooShort:
        case Request::FileHashMismatch:
            return QStringLiteral("收到的文件不完整");
        case Request::FileFailed:
        case Request::FileTransientError:
            return QStringLiteral("写入文件时出错");
        case Request::NetworkTimeout:
            return QStringLiteral("网络连接超时");
        case Request::NetworkDisconnected:
            return QStringLiteral("网络连接已断开");
        case Request::NetworkFailed:
            return QStringLiteral("网络出错，下载中断");
        case Request::NetworkServerDown:
        case Request::ServerUnreachable:
            return QStringLiteral("无法连接到服务器");
        case Request::NetworkInvalidRequest:
            return QStringLiteral("下载地址无效");
        case Request::ServerFailed:
            return QStringLiteral("服务器出错");
        case Request::ServerBadContent:
            return QStringLiteral("服务器上没有这个文件");
        case Request::ServerUnauthorized:
            return QStringLiteral("没有下载这个文件的权限，请重新登录后再试");
        case kServerContentLengthMismatch:
            return QStringLiteral("服务器发来的文件不完整");
        case Request::ServerCertProblem:
            return QStringLiteral("服务器的证书有问题");
        case Request::ServerForbidden:
            return QStringLiteral("服务器拒绝下载这个文件");
        case Request::UserCanceled:
            return QStringLiteral("下载被取消");
        default:
            return QStringLiteral("原因不明");
    }
}

DownloadTracker::DownloadTracker(DownloadList& list, QObject* parent) : QObject(parent), list_(list) {
    connect(&list_, &DownloadList::cancelRequested, this, [this](int id) {
        const auto it = followed_.constFind(id);
        if (it != followed_.constEnd() && it->request != nullptr) it->request->cancel();
    });
}

DownloadTracker::~DownloadTracker() {
    for (auto it = followed_.cbegin(); it != followed_.cend(); ++it) {
        if (it->request != nullptr) {
            it->request->disconnect(this);
            it->request->cancel();
        }
        removePartial(*it);
        list_.finishCancelled(it.key());
    }
}

void DownloadTracker::follow(QWebEngineDownloadRequest* download, const QString& target, bool replaceAgreed) {
    Followed followed;
    followed.request = download;
    followed.target = target;
    followed.partial = freePartialPath(target);
    followed.replaceAgreed = replaceAgreed;
    const QFileInfo partial(followed.partial);
    download->setDownloadDirectory(partial.absolutePath());
    download->setDownloadFileName(partial.fileName());
    const int id = list_.add(target, !runnableFileType(QFileInfo(target).fileName()).isEmpty());
    followed_.insert(id, followed);
    engineIds_.insert(download->id(), id);
    partials_.insert(id, followed.partial);
    connect(download, &Request::receivedBytesChanged, this, [this, id] { reportProgress(id); });
    connect(download, &Request::totalBytesChanged, this, [this, id] { reportProgress(id); });
    connect(download, &Request::stateChanged, this, [this, id] { settle(id); });
    connect(download, &QObject::destroyed, this, [this, id] { settle(id); });
    download->accept();
    qCInfo(lcBrowser) << "download" << id << "of" << download->url().toDisplayString() << "to" << target
                      << "arrives at" << followed.partial;
    settle(id);
}

bool DownloadTracker::refuseResumption(QWebEngineDownloadRequest* download) {
    const auto known = engineIds_.constFind(download->id());
    if (known == engineIds_.constEnd()) return false;
    const int id = *known;
    qCInfo(lcBrowser) << "download" << id << "was cut; the engine's try to resume it is refused";
    download->cancel();
    Followed cut;
    cut.partial = partials_.value(id);
    cut.target = list_.entry(id) ? list_.entry(id)->path : QString();
    const auto running = followed_.constFind(id);
    int reason = Request::NetworkFailed;
    if (running != followed_.constEnd()) {
        cut = *running;
        if (cut.request != nullptr) {
            cut.request->disconnect(this);
            if (cut.request->interruptReason() != Request::NoReason) reason = cut.request->interruptReason();
            cut.request->cancel();
        }
        followed_.erase(running);
    }
    removePartial(cut);
    list_.finishFailed(id, interruptText(reason));
    return true;
}

void DownloadTracker::reportProgress(int id) {
    const auto it = followed_.constFind(id);
    if (it == followed_.constEnd() || it->request == nullptr) return;
    list_.setProgress(id, it->request->receivedBytes(), it->request->totalBytes());
}

void DownloadTracker::settle(int id) {
    const auto it = followed_.constFind(id);
    if (it == followed_.constEnd()) return;
    const Followed followed = *it;
    Request* request = followed.request;
    const Request::DownloadState state = request != nullptr ? request->state() : Request::DownloadCancelled;
    if (state == Request::DownloadRequested || state == Request::DownloadInProgress) return;
    followed_.erase(it);
    if (request != nullptr) request->disconnect(this);
    switch (state) {
        case Request::DownloadCompleted: {
            list_.setProgress(id, request->receivedBytes(), request->totalBytes());
            const auto placed = moveIntoPlace(followed.partial, followed.target, followed.replaceAgreed);
            if (!placed) {
                removePartial(followed);
                list_.finishFailed(id, kCannotPlace);
                return;
            }
            qCInfo(lcBrowser) << "download" << id << "saved at" << *placed;
            list_.finishDone(id, *placed, *placed != followed.target);
            return;
        }
        case Request::DownloadInterrupted: {
            const int reason = request->interruptReason();
            qCInfo(lcBrowser) << "download" << id << "interrupted:" << request->interruptReasonString();
            // Stopped for good (the engine would otherwise keep the data to resume it), then removed.
            request->cancel();
            removePartial(followed);
            list_.finishFailed(id, interruptText(reason));
            return;
        }
        default:
            qCInfo(lcBrowser) << "download" << id << "cancelled";
            removePartial(followed);
            list_.finishCancelled(id);
            return;
    }
}

void DownloadTracker::removePartial(const Followed& followed) {
    // The engine keeps the data under a name of its own until it is whole ("….download"), and may say
    // another name than the one asked for; never the chosen name.
    QStringList paths{followed.partial, followed.partial + QStringLiteral(".download")};
    if (followed.request != nullptr) {
        const QString engines =
            QDir(followed.request->downloadDirectory()).filePath(followed.request->downloadFileName());
        if (engines != followed.partial) paths << engines;
    }
    for (const QString& path : std::as_const(paths)) {
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(followed.target).absoluteFilePath()) continue;
        if (QFileInfo::exists(path) && !QFile::remove(path))
            qCInfo(lcBrowser) << "could not remove the data of a download that did not finish:" << path;
    }
}

}  // namespace velquist
