#include "frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include "DownloadControl.h"
#include "ExeVersion.h"
#include "HttpText.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "NetworkRules.h"
#include "ProcessLookup.h"
#include "ProgramFolder.h"
#include "SeparatorLine.h"
#include "SignatureCheck.h"
#include "SizeText.h"
#include "StagedUpdate.h"
#include "Twips.h"
#include "VersionList.h"
#include "WizardGeometry.h"

namespace updater {

namespace {

// The window's own texts.
namespace text {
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

QString FailureMessage(qint32 code) {
    switch (code) {
        case 1:
            return QStringLiteral("不可下载文件");
        case 2:
            return QStringLiteral("重定向");
        case 3:
            return QStringLiteral("没有字节返回");
        case 4:
            return QStringLiteral("文件保存错误");
        case 99:
            return QStringLiteral("不明错误");
        default:
            return {};
    }
}
}  // namespace text

constexpr double kOuterWidth = 7335;
constexpr double kOuterHeight = 4800;
// How long a stopped client may take to go away before the files are touched.
constexpr int kClientGoneTimeout = 5000;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Server text in a tooltip: shown as it is, never as markup.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMain"));
    UseSystemProxySettings();
    // An earlier run that was killed while it replaced the files is finished or undone before anything
    // reads the program folder.
    const Recovery recovery = RecoverInterruptedUpdate(ProgramFolder());
    if (recovery != Recovery::Nothing) qCInfo(lcUpdate) << "earlier run recovered:" << int(recovery);
    setWindowTitle(text::kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/update.png")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    setFont(QFont(QStringLiteral("宋体"), 9));

    Picture1_ = new QLabel(this);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setGeometry(velquist::Twips::ToPixels(0, 0, 2040, 3825));
    Picture1_->setBackgroundRole(QPalette::Base);  // the system's window colour, not the dialog face
    Picture1_->setAutoFillBackground(true);
    Picture1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1_->setPixmap(QPixmap(QStringLiteral(":/pictures/update-banner.png")));

    for (int i = 0; i < 4; ++i) {
        Frame1_[i] = new QWidget(this);
        Frame1_[i]->setObjectName(QStringLiteral("Frame1(%1)").arg(i));
        Frame1_[i]->setGeometry(velquist::Twips::ToPixels(2160, 120, 4935, 3615));
    }
    AddLabel(Frame1_[0], QStringLiteral("Label1(0)"), 240, 360, 3375, 495, text::kWelcomeTitle, true);
    AddLabel(Frame1_[0], QStringLiteral("Label1(1)"), 240, 840, 3375, 495, text::kWelcomeHint);
    AddLabel(Frame1_[1], QStringLiteral("Label1(3)"), 240, 360, 3375, 375, text::kCheckTitle, true);
    AddLabel(Frame1_[1], QStringLiteral("Label1(2)"), 240, 840, 4575, 255,
             text::kCurrentVersion + text::kLoading);
    AddLabel(Frame1_[1], QStringLiteral("Label1(4)"), 240, 1200, 4455, 255,
             text::kLatestVersion + text::kLoading);
    AddLabel(Frame1_[1], QStringLiteral("Label1(5)"), 240, 1680, 4455, 975, QString());
    AddLabel(Frame1_[2], QStringLiteral("Label1(8)"), 240, 360, 3375, 375, text::kDownloadTitle, true);
    Label2_[0] = AddLabel(Frame1_[2], QStringLiteral("Label2(0)"), 240, 960, 2895, 255, text::kDownloading);
    Label2_[1] = AddLabel(Frame1_[2], QStringLiteral("Label2(1)"), 240, 1560, 2895, 255, QString());
    AddLabel(Frame1_[3], QStringLiteral("Label1(9)"), 240, 360, 3375, 375, text::kFinishTitle, true);
    AddLabel(Frame1_[3], QStringLiteral("Label1(10)"), 240, 840, 4575, 255, text::kFinishHint);

    dl_ = new DownloadControl(Frame1_[2]);
    dl_->setObjectName(QStringLiteral("dl"));
    dl_->setGeometry(velquist::Twips::ToPixels(240, 1200, 4455, 255));
    dl_->setFont(QFont(QStringLiteral("宋体"), 9));
    connect(dl_, &DownloadControl::DownloadConnecting, this, &frmMain::dl_DownloadConnecting);
    connect(dl_, &DownloadControl::DownloadStarted, this, &frmMain::dl_DownloadStarted);
    connect(dl_, &DownloadControl::DownloadProgress, this, &frmMain::dl_DownloadProgress);
    connect(dl_, &DownloadControl::DownloadCompleted, this, &frmMain::dl_DownloadCompleted);
    connect(dl_, &DownloadControl::DownloadFailed, this, &frmMain::dl_DownloadFailed);

    Line2_ = new SeparatorLine(2160, 3840, 7080, QColor(0x80, 0x80, 0x80), this);
    Line2_->setObjectName(QStringLiteral("Line2"));
    Line1_ = new SeparatorLine(2160, 3855, 7080, QColor(0xFF, 0xFF, 0xFF), this);
    Line1_->setObjectName(QStringLiteral("Line1"));

    const auto button = [this](const QString& name, const QString& caption, double left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(velquist::Twips::ToPixels(left, 3960, 1215, 375));
        b->setAutoDefault(false);
        return b;
    };
    cmdNext_ = button(QStringLiteral("cmdNext"), text::kNext, 4560);
    cmdNext_->setDefault(true);
    cmdCancel_ = button(QStringLiteral("cmdCancel"), text::kClose, 5880);
    cmdOK_ = button(QStringLiteral("cmdOK"), text::kFinish, 5880);
    cmdOK_->hide();
    connect(cmdNext_, &QPushButton::clicked, this, &frmMain::cmdNext_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmMain::cmdCancel_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmMain::cmdOK_Click);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!AllowSessionEnd(manager.allowsInteraction())) manager.cancel();
        manager.release();
    });

    Form_Load();
}

frmMain::~frmMain() {
    // The control goes first so that no file of the staging folder is still open when it is cleared.
    dl_->CancelDownload();
    staged_.reset();
}

QLabel* frmMain::AddLabel(QWidget* page, const QString& name, double left, double top, double width,
                          double height, const QString& caption, bool title) {
    auto* label = new QLabel(caption, page);
    label->setObjectName(name);
    label->setGeometry(velquist::Twips::ToPixels(left, top, width, height));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);  // some labels show the server's text
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (title) {
        QFont font(QStringLiteral("宋体"), 9);
        font.setBold(true);
        label->setFont(font);
    }
    const int index = name.section(QLatin1Char('('), 1).chopped(1).toInt();
    if (name.startsWith(QLatin1String("Label1"))) Label1_[index] = label;
    return label;
}

void frmMain::Form_Load() {
    setFixedSize(velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight));
    for (int i = 1; i < static_cast<int>(Frame1_.size()); ++i) {
        Frame1_[i]->hide();
        Frame1_[i]->move(Frame1_[0]->pos());
    }
}

void frmMain::ApplyOuterSize() {
    // The outer size includes the frame, which is only known once the window is shown.
    const QSize outer = velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight);
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const std::optional<QSize> inner = InnerSizeForOuter(outer, margins);
    if (inner && *inner != size()) setFixedSize(*inner);
}

void frmMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyOuterSize();
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = this->screen()) {
            const QSize outer = velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight);
            const QRect area = screen->availableGeometry();
            move(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
        }
        QTimer::singleShot(0, this, &frmMain::ApplyOuterSize);
    }
}

void frmMain::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The window manager's frame is known once it has placed (moved) or activated the window.
    ApplyOuterSize();
}

void frmMain::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) ApplyOuterSize();
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses the focused button; the default button takes it only when no button has the
            // focus.
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            if (focused && focused->isVisible() && focused->isEnabled()) {
                focused->click();
            } else if (cmdOK_->isVisible()) {
                cmdOK_->click();
            } else if (cmdNext_->isVisible()) {
                cmdNext_->click();
            }
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (cmdCancel_->isVisible()) cmdCancel_->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (finishing_ || closeConfirmed_) {
        event->accept();
        return;
    }
    if (waiting_) {
        // The version check is waiting for its answer; the request is taken up once it is back.
        closeAfterWait_ = true;
        event->ignore();
        return;
    }
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool frmMain::ConfirmClose() {
    const auto answer = velquist::MessageBox::Show(this, text::kConfirmQuit, text::kConfirmTitle,
                                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    if (sequence_ == Sequence::Running) Stall(QString());
    return true;
}

bool frmMain::AllowSessionEnd(bool canAsk) {
    if (finishing_ || closeConfirmed_ || !isVisible()) return true;
    if (canAsk) {
        if (!ConfirmClose()) return false;
    } else if (sequence_ == Sequence::Running) {
        Stall(QString());  // the session ends regardless: leave the installed files as they were
    }
    closeConfirmed_ = true;
    close();
    return true;
}

void frmMain::cmdNext_Click() {
    switch (step_) {
        case 0:
            SwitchPage(0, 1);
            RunVersionCheck();
            step_ = 1;
            break;
        case 1:
            SwitchPage(1, 2);
            step_ = 2;
            StartSequence();
            break;
        default:
            break;
    }
}

void frmMain::cmdCancel_Click() {
    dl_->CancelDownload();
    if (sequence_ == Sequence::Running) Stall(text::kCancelled);
    close();
}

void frmMain::cmdOK_Click() {
    QProcess::startDetached(Q(ClientExePath()), {}, Q(ProgramFolder()));
    finishing_ = true;
    hide();
    emit Ended();
}

void frmMain::SwitchPage(int oldPage, int newPage) {
    Frame1_[oldPage]->hide();
    Frame1_[newPage]->show();
    // The focus leaves with Next rather than landing on Close, where Enter would ask to quit.
    if (cmdNext_->hasFocus()) cmdNext_->clearFocus();
    cmdNext_->hide();
    // Draw the new page before the work that follows it; input waits until that work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMain::RunVersionCheck() {
    QString installed = Q(GetExeVersion(ClientExePath()));
    if (installed.isEmpty()) installed = text::kUnknownVersion;
    Label1_[2]->setText(text::kCurrentVersion + installed);

    waiting_ = true;
    const QString body = HttpGetText(Q(PortalBase()) + QStringLiteral("/soft/Velquist/Velquist_ver.ini"));
    waiting_ = false;

    listLines_.clear();
    manifest_.reset();
    // A body that is no version list (an HTML page, a list that names no file) counts as no answer, and
    // so does, with a key built in, a list that its signed manifest does not vouch for.
    std::vector<std::string> lines = SplitVersionList(body.toStdString());
    bool usable = !body.isEmpty() && IsVersionList(lines);
    if (!usable && !body.isEmpty()) qCInfo(lcUpdate) << "not a version list:" << body.left(200);
    if (usable && !UpdatePublicKey().empty()) usable = SignedListAccepted(lines, installed.toStdString());
    if (closeAfterWait_) {
        closeAfterWait_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
    if (!usable) {
        Label1_[4]->setText(text::kLatestVersion + text::kPoorConnection);
        return;
    }
    listLines_ = std::move(lines);
    Label1_[4]->setText(text::kLatestVersion + Q(listLines_[0]));
    if (!SameVersion(listLines_[0], installed.toStdString())) {
        Label1_[5]->setText(text::kUpdateOffered);
        cmdNext_->show();
        cmdNext_->setFocus();
    } else {
        Label1_[5]->setText(text::kUpToDate);
    }
}

bool frmMain::SignedListAccepted(const std::vector<std::string>& lines, const std::string& installed) {
    // The manifest and its signature are fetched under the list's rules, as bytes: the signature covers
    // them exactly as they are stored.
    const QString folder = Q(PortalBase()) + QStringLiteral("/soft/Velquist/");
    waiting_ = true;
    const QByteArray manifest = HttpGetBytes(folder + QLatin1String(kManifestName));
    const QByteArray signature = HttpGetBytes(folder + QLatin1String(kSignatureName));
    waiting_ = false;
    ListVerdict verdict =
        CheckSignedList(lines, installed, std::string_view(manifest.constData(), manifest.size()),
                        std::string_view(signature.constData(), signature.size()), UpdatePublicKey());
    if (!verdict.accepted) {
        qCInfo(lcUpdate).noquote() << "version list refused:" << Q(verdict.reason);
        return false;
    }
    manifest_ = std::move(verdict.manifest);
    return true;
}

void frmMain::StartSequence() {
    fileIndex_ = 1;
    sequence_ = Sequence::Running;
    // Signed: the client keeps running until every file has arrived and proved to be the signed one.
    if (!manifest_) StopClient();
    QTimer::singleShot(100, this, [this] {
        if (sequence_ != Sequence::Running) return;
        staged_ = std::make_unique<StagedUpdate>(ProgramFolder());
        if (!staged_->Begin()) {
            Stall(text::FailureMessage(DownloadControl::kSaveError));
            return;
        }
        if (fileIndex_ >= static_cast<int>(listLines_.size())) {
            FinishSequence();  // the list names no file
            return;
        }
        FetchEntry(fileIndex_);
    });
}

void frmMain::StopClient() {
    // The running client (exact image name) is stopped and let go before its files are touched.
    if (platform::ProcessHandle client =
            velquist::FindProcess(ClientExeName(), velquist::NameCompare::Exact)) {
        client.Terminate();
        client.WaitGone(kClientGoneTimeout);
    }
}

void frmMain::FetchEntry(int index) {
    const std::string& entry = listLines_[index];
    const StagedUpdate::Staged staged = staged_->Add(entry);
    switch (staged.status) {
        case StagedUpdate::Status::Skipped:
            Advance();
            return;
        case StagedUpdate::Status::Unsafe:
            Stall(text::kUnsafeEntry + Q(entry));
            return;
        case StagedUpdate::Status::FolderUnavailable:
            SetStatus(text::kStartEntry + Q(entry) + QStringLiteral("."));
            Stall(text::FailureMessage(DownloadControl::kSaveError));
            return;
        case StagedUpdate::Status::Ready:
            break;
    }
    QUrl address(Q(PortalBase()));
    // The entry is taken literally: "?", "#" and "%" in a file name are part of the path.
    address.setPath(address.path() + QStringLiteral("/soft/Velquist/") + Q(entry), QUrl::DecodedMode);
    dl_->SetDownloadUrl(address.toString(QUrl::FullyEncoded));
    SetStatus(text::kStartEntry + Q(entry) + QStringLiteral("."));
    dl_->SetDownloadFolder(Q(staged.folder));
    // Signed: a file that grows past its signed size is stopped there.
    const ManifestEntry* expected = manifest_ ? manifest_->Find(entry) : nullptr;
    dl_->SetSizeLimit(expected ? static_cast<qint64>(expected->size) : -1);
    dl_->StartDownload();
}

void frmMain::Advance() {
    if (sequence_ != Sequence::Running) return;
    if (fileIndex_ >= static_cast<int>(listLines_.size()) - 1) {
        FinishSequence();
        return;
    }
    ++fileIndex_;
    FetchEntry(fileIndex_);
}

void frmMain::FinishSequence() {
    // Every listed file has arrived: only now do they replace the installed ones.
    if (staged_ && manifest_) StopClient();
    if (!staged_ || !staged_->Commit()) {
        Stall(text::FailureMessage(DownloadControl::kSaveError));
        return;
    }
    staged_.reset();
    sequence_ = Sequence::Finished;
    SetStatus(text::kComplete);
    dl_->setVisible(false);
    FinishTransition();
}

void frmMain::Stall(const QString& status) {
    sequence_ = Sequence::Stalled;
    dl_->CancelDownload();
    if (staged_) staged_->Discard();
    staged_.reset();
    if (!status.isEmpty()) SetStatus(status);
}

void frmMain::FinishTransition() {
    Frame1_[2]->hide();
    Frame1_[3]->show();
    cmdCancel_->hide();
    cmdOK_->show();
    cmdOK_->setDefault(true);
    cmdOK_->setFocus();
}

void frmMain::SetStatus(const QString& text) {
    Label2_[1]->setText(text);
    Label2_[1]->setToolTip(PlainToolTip(text));
}

void frmMain::dl_DownloadConnecting(const QVariant&) { SetStatus(text::kConnecting); }

void frmMain::dl_DownloadStarted() { SetStatus(text::kStarted); }

void frmMain::dl_DownloadProgress(float& fraction, const QVariant&, qint32 total) {
    SetStatus(Q(ProgressText(fraction, total)));
}

void frmMain::dl_DownloadCompleted(const QVariant& savedPath) {
    if (sequence_ != Sequence::Running) return;
    if (manifest_) {
        // Signed: the file must be the one signed before anything else is fetched or installed.
        const FileVerdict verdict =
            CheckStagedFile(*manifest_, listLines_[fileIndex_], savedPath.toString().toStdString());
        if (!verdict.accepted) {
            qCInfo(lcUpdate).noquote() << "downloaded file refused:" << Q(verdict.reason);
            Stall(text::FailureMessage(DownloadControl::kHttpError));
            return;
        }
    }
    // The last file ends the sequence at once; the pause only comes between two files.
    if (fileIndex_ >= static_cast<int>(listLines_.size()) - 1) {
        FinishSequence();
        return;
    }
    QTimer::singleShot(100, this, &frmMain::Advance);
}

void frmMain::dl_DownloadFailed(qint32 code, const QVariant& reason) {
    if (sequence_ != Sequence::Running) return;
    qCInfo(lcUpdate) << "download failed with code" << code << ":" << reason.toString();
    // Signed: a file that grew past its signed size ends here, before any check of its content.
    if (manifest_) {
        qCInfo(lcUpdate).noquote() << "download of" << Q(listLines_[fileIndex_])
                                   << "failed:" << reason.toString();
    }
    Stall(text::FailureMessage(code));
}

}  // namespace updater
