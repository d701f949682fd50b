#include "QuitDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "ClientSettings.h"
#include "Twips.h"

namespace velquist {

namespace {

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Twips::ToPixels(left, top, width, height));
}

}  // namespace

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
    Place(choiceFrame, 120, 120, 4335, 1215);

    quitPicture = new QLabel(choiceFrame);
    quitPicture->setObjectName(QStringLiteral("quitPicture"));
    quitPicture->setPixmap(QPixmap(QStringLiteral(":/pictures/quit.png")));
    quitPicture->setScaledContents(true);
    Place(quitPicture, 240, 300, 720, 720);

    hideOption = new QRadioButton(QStringLiteral("最小化到托盘区域"), choiceFrame);
    hideOption->setObjectName(QStringLiteral("hideOption"));
    Place(hideOption, 1200, 360, 2535, 255);
    exitOption = new QRadioButton(QStringLiteral("退出程序"), choiceFrame);
    exitOption->setObjectName(QStringLiteral("exitOption"));
    Place(exitOption, 1200, 720, 2535, 255);
    hideOption->setChecked(true);

    dontAskAgain = new QCheckBox(QStringLiteral("下次不要询问"), this);
    dontAskAgain->setObjectName(QStringLiteral("dontAskAgain"));
    Place(dontAskAgain, 120, 1440, 1575, 375);

    okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    Place(okButton, 1920, 1440, 1215, 375);
    okButton->setDefault(true);

    cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    Place(cancelButton, 3240, 1440, 1215, 375);

    connect(okButton, &QPushButton::clicked, this, &QuitDialog::okButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QuitDialog::cancelButtonClicked);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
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
