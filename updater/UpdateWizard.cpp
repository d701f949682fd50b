#include "UpdateWizard.h"

#include <QAccessible>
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
#include "ProgramFolder.h"
#include "ReleaseNotesView.h"
#include "SeparatorLine.h"
#include "SizeText.h"
#include "StagedUpdate.h"
#include "Twips.h"
#include "UpdateTarget.h"
#include "WizardGeometry.h"
#include "WizardTexts.h"

namespace updater {

namespace {

// What the wizard reports without being asked (the check's verdict, the download's end) is read out by
// screen readers as an alert; the label's own name change follows from its new text.
void announce(QWidget* label) {
    QAccessibleEvent event(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

UpdateWizard::UpdateWizard(FolderClaim claim, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("updateWizard"));
    useSystemProxySettings();
    // An earlier run that was killed while it replaced the files is finished or undone before anything
    // reads the program folder; without the instance mark that run may still be at work.
    if (claim != FolderClaim::None) {
        const Recovery recovery = RecoverInterruptedUpdate(velquist::ProgramFolder());
        if (recovery != Recovery::Nothing) qCInfo(lcUpdate) << "earlier run recovered:" << int(recovery);
    }
    setWindowTitle(text::kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/update.png")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    setFont(QFont(QStringLiteral("宋体"), 9));
    createControls();

    session_ = std::make_unique<UpdateSession>(downloadControl_, claim);
    connect(session_.get(), &UpdateSession::installedVersionRead, this, &UpdateWizard::showInstalledVersion);
    connect(session_.get(), &UpdateSession::checkFinished, this, &UpdateWizard::showCheckResult);
    connect(session_.get(), &UpdateSession::fileRequested, this, &UpdateWizard::showFileRequested);
    connect(session_.get(), &UpdateSession::connecting, this, [this] { showStatus(text::kConnecting); });
    connect(session_.get(), &UpdateSession::transferStarted, this, [this] { showStatus(text::kStarted); });
    connect(session_.get(), &UpdateSession::progressed, this, &UpdateWizard::showDownloadProgress);
    connect(session_.get(), &UpdateSession::stopped, this, &UpdateWizard::showStop);
    connect(session_.get(), &UpdateSession::finished, this, &UpdateWizard::showFinishPage);
    connect(session_.get(), &UpdateSession::handedToElevatedCopy, this, &UpdateWizard::hideForElevatedCopy);
    connect(session_.get(), &UpdateSession::elevatedCopyEnded, this, [this] { emit ended(); });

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
    // The elevated copy's window is the one at work; a later start has nothing more to show.
    if (session_->isWaitingForElevatedCopy()) return true;
    if (finishing_ || closeConfirmed_ || !isVisible()) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    return true;
}

void UpdateWizard::hideForElevatedCopy() {
    // The elevated updater takes over from its welcome page; this window goes without a question and the
    // updater stays until the elevated one has ended, to start the client as this user.
    finishing_ = true;
    hide();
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
    } else {
        latestVersionLabel_->setText(text::kLatestVersion + latest);
        if (session_->updateOffered()) {
            verdictLabel_->setText(text::kUpdateOffered);
            releaseNotesView_->showNotes(session_->releaseNotes());
            nextButton_->show();
            nextButton_->setFocus();
        } else {
            verdictLabel_->setText(text::kUpToDate);
        }
    }
    announce(verdictLabel_->text().isEmpty() ? latestVersionLabel_ : verdictLabel_);
    // What the page says now, in the log of a session that asks for it (debug, off by default).
    qCDebug(lcUpdate).noquote() << "check result shown:" << latestVersionLabel_->text() << "|"
                                << verdictLabel_->text();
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
        case UpdateSession::StopReason::NoInstanceMark:
            showStatus(text::kNoInstanceMark);
            break;
        case UpdateSession::StopReason::Failed:
            if (const QString message = text::FailureMessage(failureCode); !message.isEmpty())
                showStatus(message);
            break;
    }
    if (reason != UpdateSession::StopReason::Closed) announce(downloadStatusLabel_);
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
    announce(downloadStatusLabel_);
}

void UpdateWizard::showStatus(const QString& text) {
    downloadStatusLabel_->setText(text);
    downloadStatusLabel_->setToolTip(text::PlainToolTip(text));
    // Each status line shown, for whoever turns the category's debug messages on (the end-to-end tests).
    qCDebug(lcUpdate).noquote() << "status:" << text;
}

}  // namespace updater