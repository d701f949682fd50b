// The update wizard's make-up: its controls, where they stand, and the window's outer size.
#include "UpdateWizard.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "DownloadControl.h"
#include "ReleaseNotesView.h"
#include "SeparatorLine.h"
#include "Twips.h"
#include "WizardGeometry.h"
#include "WizardTexts.h"

namespace updater {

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
    // Under the verdict, over the verdict label's lower half that its one or two lines leave free.
    releaseNotesView_ = new ReleaseNotesView(check);
    releaseNotesView_->setObjectName(QStringLiteral("releaseNotesView"));
    releaseNotesView_->setGeometry(velquist::Twips::ToPixels(240, 2220, 4575, 1335));
    releaseNotesView_->setAccessibleName(text::kReleaseNotes);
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
    // Screen readers read the bar's value and the status line's text as they change.
    if (auto* bar = downloadControl_->findChild<QProgressBar*>())
        bar->setAccessibleName(text::kDownloadProgress);
    bannerPicture_->setAccessibleName(text::kCaption);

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

}  // namespace updater
