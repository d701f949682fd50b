#include "UpdateNotice.h"

#include <QDir>
#include <QProcess>

#include "LogCategories.h"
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

QString updateNoticeText(const QString& version, const QString& notesHeadline) {
    // The balloon has room for a line of the notes, not for a page of them.
    constexpr qsizetype kHeadlineChars = 80;
    QString text = kNoticeText.arg(version);
    if (!notesHeadline.isEmpty()) text += QLatin1Char('\n') + notesHeadline.left(kHeadlineChars);
    return text;
}

void startUpdater() {
    const std::string updater = ProgramPath("\\" + UpdaterExeName());
    const QString path = QString::fromStdString(updater);
    QString problem;
    if (!platform::FileExists(updater)) {
        problem = kUpdaterMissing;
    } else {
        // A program folder past MAX_PATH is started from by its short form (Windows).
        const std::string program = platform::StartablePath(updater);
        const std::string folder = platform::StartablePath(ProgramFolder());
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        process.setWorkingDirectory(QString::fromStdString(folder));
        if (program.empty() || folder.empty()) {
            qCInfo(lcUpdate).noquote()
                << "the updater's path is too long to start it by and has no short form:"
                << QString::fromStdString(platform::LastErrorText());
            problem = kUpdaterNotStarted;
        } else if (!process.startDetached()) {
            problem = kUpdaterNotStarted;
        }
    }
    if (!problem.isEmpty()) {
        MessageBox::Show(nullptr, problem.arg(QDir::toNativeSeparators(path)), kMessageTitle,
                         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
    }
}

}  // namespace velquist
