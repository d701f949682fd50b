#include "QuitDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "ClientSettings.h"
#include "Twips.h"
#include "WindowPlacement.h"

namespace velquist {

QuitDialog::QuitDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("QuitDialog"));
    // Closing it never ends the program, whatever the application's quit-on-last-window setting.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("您真的要退出吗？"));
    setFixedSize(Twips::SizeToPixels(4560, 1950));

    choiceFrame = new QGroupBox(this);
    choiceFrame->setObjectName(QStringLiteral("choiceFrame"));
    placeTwips(choiceFrame, 120, 120, 4335, 1215);
    // The frame has no caption of its own; screen readers name the group of options by the question.
    choiceFrame->setAccessibleName(windowTitle());

    quitPicture = new QLabel(choiceFrame);
    quitPicture->setObjectName(QStringLiteral("quitPicture"));
    quitPicture->setPixmap(QPixmap(QStringLiteral(":/pictures/quit.png")));
    quitPicture->setScaledContents(true);
    placeTwips(quitPicture, 240, 300, 720, 720);
    quitPicture->setAccessibleName(QStringLiteral("退出"));

    hideOption = new QRadioButton(QStringLiteral("最小化到托盘区域"), choiceFrame);
    hideOption->setObjectName(QStringLiteral("hideOption"));
    placeTwips(hideOption, 1200, 360, 2535, 255);
    exitOption = new QRadioButton(QStringLiteral("退出程序"), choiceFrame);
    exitOption->setObjectName(QStringLiteral("exitOption"));
    placeTwips(exitOption, 1200, 720, 2535, 255);
    hideOption->setChecked(true);

    dontAskAgain = new QCheckBox(QStringLiteral("下次不要询问"), this);
    dontAskAgain->setObjectName(QStringLiteral("dontAskAgain"));
    placeTwips(dontAskAgain, 120, 1440, 1575, 375);

    okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    placeTwips(okButton, 1920, 1440, 1215, 375);
    okButton->setDefault(true);

    cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    placeTwips(cancelButton, 3240, 1440, 1215, 375);

    connect(okButton, &QPushButton::clicked, this, &QuitDialog::okButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QuitDialog::cancelButtonClicked);

    centreOnScreen(*this);
}

void QuitDialog::okButtonClicked() {
    const bool exit = exitOption->isChecked();
    if (dontAskAgain->isChecked()) {
        ClientSettings::setCloseChoice(exit ? ClientSettings::CloseChoice::Exit
                                            : ClientSettings::CloseChoice::Hide);
    }
    if (exit) {
        emit exitProgramRequested();
        // The exit closes the dialog itself; this covers a caller that does not end the program.
        if (isVisible()) accept();
        return;
    }
    accept();
    emit hideMainWindowRequested();
}

// Escape and the close box end up here as well, through QDialog::reject.
void QuitDialog::cancelButtonClicked() { reject(); }

}  // namespace velquist
