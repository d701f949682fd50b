#include "UpdateWizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QTimer>

#include "DownloadControl.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "NetworkRules.h"
#include "SeparatorLine.h"
#include "SizeText.h"
#include "StagedUpdate.h"
#include "Twips.h"
#include "UpdateTarget.h"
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
const QString kPackageManaged = QStringLiteral("此副本由软件包管理器升级。");
const QString kNeedsAdministrator = QStringLiteral("请由管理员升级此副本。");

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
}  // namespace text

constexpr double kOuterWidth = 7335;
constexpr double kOuterHeight = 4800;

// Server text in a tooltip: shown as it is, never as markup.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

UpdateWizard::UpdateWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("updateWizard"));
    useSystemProxySettings();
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
    createControls();

    session_ = std::make_unique<UpdateSession>(downloadControl_);
    connect(session_.get(), &UpdateSession::installedVersionRead, this, &UpdateWizard::showInstalledVersion);
    connect(session_.get(), &UpdateSession::checkFinished, this, &UpdateWizard::showCheckResult);
    connect(session_.get(), &UpdateSession::fileRequested, this, &UpdateWizard::showFileRequested);
    connect(session_.get(), &UpdateSession::connecting, this, [this] { showStatus(text::kConnecting); });
    connect(session_.get(), &UpdateSession::transferStarted, this, [this] { showStatus(text::kStarted); });
    connect(session_.get(), &UpdateSession::progressed, this, &UpdateWizard::showDownloadProgress);
    connect(session_.get(), &UpdateSession::stopped, this, &UpdateWizard::showStop);
    connect(session_.get(), &UpdateSession::finished, this, &UpdateWizard::showFinishPage);
    connect(session_.get(), &UpdateSession::handedToElevatedCopy, this, &UpdateWizard::endForElevatedCopy);

    connect(nextButton_, &QPushButton::clicked, this, &UpdateWizard::onNext);
    connect(closeButton_, &QPushButton::clicked, this, &UpdateWizard::onClose);
    connect(finishButton_, &QPushButton::clicked, this, &UpdateWizard::onFinish);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!allowSessionEnd(manager.allowsInteraction())) manager.cancel();
        manager.release();
    });

    setFixedSize(velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight));
    for (int i = kCheckPage; i <= kFinishPage; ++i) {
        pages_[i]->hide();
        pages_[i]->move(pages_[kWelcomePage]->pos());
    }
}

UpdateWizard::~UpdateWizard() = default;

void UpdateWizard::createControls() {
    bannerPicture_ = new QLabel(this);
    bannerPicture_->setObjectName(QStringLiteral("bannerPicture"));
    bannerPicture_->setGeometry(velquist::Twips::ToPixels(0, 0, 2040, 3825));
    bannerPicture_->setBackgroundRole(QPalette::Base);  // the system's window colour, not the dialog face
    bannerPicture_->setAutoFillBackground(true);
    bannerPicture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bannerPicture_->setPixmap(QPixmap(QStringLiteral(":/pictures/update-banner.png")));

    const char* const pageNames[] = {"welcomePage", "checkPage", "downloadPage", "finishPage"};
    for (int i = kWelcomePage; i <= kFinishPage; ++i) {
        pages_[i] = new QWidget(this);
        pages_[i]->setObjectName(QLatin1String(pageNames[i]));
        pages_[i]->setGeometry(velquist::Twips::ToPixels(2160, 120, 4935, 3615));
    }
    QWidget* welcome = pages_[kWelcomePage];
    addLabel(welcome, QStringLiteral("welcomeTitleLabel"), 240, 360, 3375, 495, text::kWelcomeTitle, true);
    addLabel(welcome, QStringLiteral("welcomeHintLabel"), 240, 840, 3375, 495, text::kWelcomeHint);
    QWidget* check = pages_[kCheckPage];
    addLabel(check, QStringLiteral("checkTitleLabel"), 240, 360, 3375, 375, text::kCheckTitle, true);
    installedVersionLabel_ = addLabel(check, QStringLiteral("installedVersionLabel"), 240, 840, 4575, 255,
                                      text::kCurrentVersion + text::kLoading);
    latestVersionLabel_ = addLabel(check, QStringLiteral("latestVersionLabel"), 240, 1200, 4455, 255,
                                   text::kLatestVersion + text::kLoading);
    verdictLabel_ = addLabel(check, QStringLiteral("verdictLabel"), 240, 1680, 4455, 975, QString());
    QWidget* download = pages_[kDownloadPage];
    addLabel(download, QStringLiteral("downloadTitleLabel"), 240, 360, 3375, 375, text::kDownloadTitle, true);
    addLabel(download, QStringLiteral("downloadingLabel"), 240, 960, 2895, 255, text::kDownloading);
    downloadStatusLabel_ =
        addLabel(download, QStringLiteral("downloadStatusLabel"), 240, 1560, 2895, 255, QString());
    QWidget* finish = pages_[kFinishPage];
    addLabel(finish, QStringLiteral("finishTitleLabel"), 240, 360, 3375, 375, text::kFinishTitle, true);
    addLabel(finish, QStringLiteral("finishHintLabel"), 240, 840, 4575, 255, text::kFinishHint);

    downloadControl_ = new DownloadControl(download);
    downloadControl_->setObjectName(QStringLiteral("downloadControl"));
    downloadControl_->setGeometry(velquist::Twips::ToPixels(240, 1200, 4455, 255));
    downloadControl_->setFont(QFont(QStringLiteral("宋体"), 9));

    separatorShadow_ = new SeparatorLine(2160, 3840, 7080, QColor(0x80, 0x80, 0x80), this);
    separatorShadow_->setObjectName(QStringLiteral("separatorShadow"));
    separatorHighlight_ = new SeparatorLine(2160, 3855, 7080, QColor(0xFF, 0xFF, 0xFF), this);
    separatorHighlight_->setObjectName(QStringLiteral("separatorHighlight"));

    nextButton_ = addButton(QStringLiteral("nextButton"), text::kNext, 4560);
    nextButton_->setDefault(true);
    closeButton_ = addButton(QStringLiteral("closeButton"), text::kClose, 5880);
    finishButton_ = addButton(QStringLiteral("finishButton"), text::kFinish, 5880);
    finishButton_->hide();
}

QLabel* UpdateWizard::addLabel(QWidget* page, const QString& name, double left, double top, double width,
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
    return label;
}

QPushButton* UpdateWizard::addButton(const QString& name, const QString& caption, double left) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(velquist::Twips::ToPixels(left, 3960, 1215, 375));
    button->setAutoDefault(false);
    return button;
}

void UpdateWizard::applyOuterSize() {
    // The outer size includes the frame, which is only known once the window is shown.
    const QSize outer = velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight);
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const std::optional<QSize> inner = innerSizeForOuter(outer, margins);
    if (inner && *inner != size()) setFixedSize(*inner);
}

void UpdateWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyOuterSize();
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = this->screen()) {
            const QSize outer = velquist::Twips::SizeToPixels(kOuterWidth, kOuterHeight);
            const QRect area = screen->availableGeometry();
            move(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
        }
        QTimer::singleShot(0, this, &UpdateWizard::applyOuterSize);
    }
}

void UpdateWizard::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The window manager's frame is known once it has placed (moved) or activated the window.
    applyOuterSize();
}

void UpdateWizard::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) applyOuterSize();
}

void UpdateWizard::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses the focused button; the default button takes it only when no button has the
            // focus.
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            if (focused && focused->isVisible() && focused->isEnabled()) {
                focused->click();
            } else if (finishButton_->isVisible()) {
                finishButton_->click();
            } else if (nextButton_->isVisible()) {
                nextButton_->click();
            }
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (closeButton_->isVisible()) closeButton_->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void UpdateWizard::closeEvent(QCloseEvent* event) {
    if (finishing_ || closeConfirmed_) {
        event->accept();
        return;
    }
    if (session_->isChecking()) {
        // The version check is waiting for its answer; the request is taken up once it is back.
        closeAfterCheck_ = true;
        event->ignore();
        return;
    }
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool UpdateWizard::confirmClose() {
    const auto answer = velquist::MessageBox::Show(this, text::kConfirmQuit, text::kConfirmTitle,
                                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    session_->abandon();
    return true;
}

bool UpdateWizard::allowSessionEnd(bool canAsk) {
    if (finishing_ || closeConfirmed_ || !isVisible()) return true;
    if (canAsk) {
        if (!confirmClose()) return false;
    } else {
        session_->abandon();  // the session ends regardless: leave the installed files as they were
    }
    closeConfirmed_ = true;
    close();
    return true;
}

void UpdateWizard::onNext() {
    // Next is hidden while the check runs; only the check's answer shows it again.
    switch (step_) {
        case 0:
            switchPage(kWelcomePage, kCheckPage);
            step_ = 1;
            session_->startCheck();
            break;
        case 1:
            switchPage(kCheckPage, kDownloadPage);
            step_ = 2;
            session_->startDownload();
            break;
        default:
            break;
    }
}

void UpdateWizard::onClose() {
    session_->cancel();
    close();
}

bool UpdateWizard::bringToFront() {
    if (finishing_ || closeConfirmed_ || !isVisible()) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    return true;
}

void UpdateWizard::endForElevatedCopy() {
    // The elevated updater takes over from its welcome page; this window goes without a question.
    finishing_ = true;
    hide();
    emit ended();
}

void UpdateWizard::onFinish() {
    session_->startClient();
    finishing_ = true;
    hide();
    emit ended();
}

void UpdateWizard::switchPage(Page from, Page to) {
    pages_[from]->hide();
    pages_[to]->show();
    // The focus leaves with Next rather than landing on Close, where Enter would ask to quit.
    if (nextButton_->hasFocus()) nextButton_->clearFocus();
    nextButton_->hide();
    // Drawn before the work that follows it (stopping the client may take a moment).
    repaint();
}

void UpdateWizard::showInstalledVersion(const QString& version) {
    installedVersionLabel_->setText(text::kCurrentVersion +
                                    (version.isEmpty() ? text::kUnknownVersion : version));
}

void UpdateWizard::showCheckResult() {
    if (closeAfterCheck_) {
        closeAfterCheck_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
    const QString latest = session_->latestVersion();
    if (latest.isEmpty()) {
        latestVersionLabel_->setText(text::kLatestVersion + text::kPoorConnection);
        return;
    }
    latestVersionLabel_->setText(text::kLatestVersion + latest);
    if (session_->updateOffered()) {
        verdictLabel_->setText(text::kUpdateOffered);
        nextButton_->show();
        nextButton_->setFocus();
    } else {
        verdictLabel_->setText(text::kUpToDate);
    }
}

void UpdateWizard::showFileRequested(const QString& entry) {
    showStatus(text::kStartEntry + entry + QStringLiteral("."));
}

// The download's progress, "46% of 1.5M" (SizeText.h), in the status line below the progress bar.
void UpdateWizard::showDownloadProgress(float fraction, qint32 total) {
    showStatus(QString::fromStdString(ProgressText(fraction, total)));
}

void UpdateWizard::showStop(UpdateSession::StopReason reason, qint32 failureCode, const QString& entry) {
    switch (reason) {
        case UpdateSession::StopReason::Cancelled:
            showStatus(text::kCancelled);
            break;
        case UpdateSession::StopReason::Closed:
            break;  // the window is going: the status stays as it was
        case UpdateSession::StopReason::UnsafeEntry:
            showStatus(text::kUnsafeEntry + entry);
            break;
        case UpdateSession::StopReason::PackageManaged:
            showStatus(text::kPackageManaged);
            break;
        case UpdateSession::StopReason::NeedsAdministrator:
            showStatus(text::kNeedsAdministrator);
            break;
        case UpdateSession::StopReason::Failed:
            if (const QString message = text::FailureMessage(failureCode); !message.isEmpty())
                showStatus(message);
            break;
    }
}

void UpdateWizard::showFinishPage() {
    showStatus(text::kComplete);
    downloadControl_->setVisible(false);
    pages_[kDownloadPage]->hide();
    pages_[kFinishPage]->show();
    closeButton_->hide();
    finishButton_->show();
    finishButton_->setDefault(true);
    finishButton_->setFocus();
}

void UpdateWizard::showStatus(const QString& text) {
    downloadStatusLabel_->setText(text);
    downloadStatusLabel_->setToolTip(PlainToolTip(text));
    // Each status line shown, for whoever turns the category's debug messages on (the end-to-end tests).
    qCDebug(lcUpdate).noquote() << "status:" << text;
}

}  // namespace updater
