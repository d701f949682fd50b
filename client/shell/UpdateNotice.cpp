#include "UpdateNotice.h"

#include <QDir>
#include <QProcess>

#include "MessageBox.h"
#include "ProgramPaths.h"
#include "platform/paths.h"

namespace velquist {

namespace {

const QString kNoticeTitle = QStringLiteral("Velquist 升级提示");
const QString kNoticeText = QStringLiteral("发现新版本 %1，点击此处升级。");
const QString kUpdaterMissing = QStringLiteral("找不到升级程序：\n%1\n\n请重新安装 Orrinda 后再试。");
const QString kUpdaterNotStarted = QStringLiteral("无法启动升级程序：\n%1");
const QString kMessageTitle = QStringLiteral("Orrinda");

}  // namespace

QString updateNoticeTitle() { return kNoticeTitle; }

QString updateNoticeText(const QString& version) { return kNoticeText.arg(version); }

void startUpdater() {
    const std::string updater = ProgramPath("\\" + UpdaterExeName());
    const QString path = QString::fromStdString(updater);
    QString problem;
    if (!platform::FileExists(updater)) {
        problem = kUpdaterMissing;
    } else {
        QProcess process;
        process.setProgram(path);
        process.setWorkingDirectory(QString::fromStdString(ProgramFolder()));
        if (!process.startDetached()) problem = kUpdaterNotStarted;
    }
    if (!problem.isEmpty()) {
        MessageBox::Show(nullptr, problem.arg(QDir::toNativeSeparators(path)), kMessageTitle,
                         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
    }
}

}  // namespace velquist
