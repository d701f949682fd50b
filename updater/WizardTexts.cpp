#include "WizardTexts.h"

#include <QTextDocument>

#include "DownloadControl.h"

namespace updater::text {

const QString kCaption = QStringLiteral("Velquist 升级更新");
const QString kWelcomeTitle = QStringLiteral("欢迎使用Orrinda 在线自动升级程序！");
const QString kWelcomeHint = QStringLiteral("点击下一步，检测是否需要升级！");
const QString kCheckTitle = QStringLiteral("检测是否需要更新");
const QString kCurrentVersion = QStringLiteral("当前程序版本：");
const QString kLatestVersion = QStringLiteral("最新程序版本：");
const QString kLoading = QStringLiteral("加载中…");
const QString kUnknownVersion = QStringLiteral("未知");
const QString kPoorConnection = QStringLiteral("网络连接不畅，请稍候");
const QString kUpdateOffered = QStringLiteral("已有更新版本的程序，请点击下一步，开始更新！");
const QString kUpToDate = QStringLiteral("您的程序是最新版本，无需更新！");
const QString kDownloadTitle = QStringLiteral("更新文件");
const QString kDownloading = QStringLiteral("正在下载更新程序 ...");
const QString kDownloadProgress = QStringLiteral("下载进度");
const QString kReleaseNotes = QStringLiteral("更新说明");
const QString kFinishTitle = QStringLiteral("更新成功");
const QString kFinishHint = QStringLiteral("点击完成，退出本程序并启动Velquist.");
const QString kNext = QStringLiteral("下一步(&N)");
const QString kClose = QStringLiteral("关闭(C)");
const QString kFinish = QStringLiteral("完成(&O)");
const QString kConfirmQuit = QStringLiteral("是否确认退出？");
const QString kConfirmTitle = QStringLiteral("升级更新");
const QString kStartEntry = QStringLiteral("开始下载");
const QString kConnecting = QStringLiteral("连接到升级服务器.");
const QString kStarted = QStringLiteral("开始下载.");
const QString kComplete = QStringLiteral("下载完成.");
const QString kCancelled = QStringLiteral("下载已取消.");
const QString kUnsafeEntry = QStringLiteral("文件路径无效，已停止更新：");
const QString kPackageManaged = QStringLiteral("此副本由软件包管理器升级。");
const QString kNeedsAdministrator = QStringLiteral("请由管理员升级此副本。");
const QString kNoInstanceMark = QStringLiteral("升级程序可能已在运行，暂不升级。");

QString FailureMessage(qint32 code) {
    switch (code) {
        case DownloadControl::kHttpError:
            return QStringLiteral("不可下载文件");
        case DownloadControl::kRedirected:
            return QStringLiteral("重定向");
        case DownloadControl::kNoBytes:
            return QStringLiteral("没有字节返回");
        case DownloadControl::kSaveError:
            return QStringLiteral("文件保存错误");
        case DownloadControl::kUnexplained:
            return QStringLiteral("不明错误");
        default:
            return {};
    }
}

QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace updater::text
