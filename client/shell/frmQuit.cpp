#include "frmQuit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "Twips.h"
#include "modGlobal.h"
#include "modRWIni.h"

namespace velquist {

namespace {

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Twips::ToPixels(left, top, width, height));
}

}  // namespace

frmQuit::frmQuit(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmQuit"));
    // Closing it never ends the program, whatever the application's quit-on-last-window setting.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("您真的要退出吗？"));
    setFixedSize(Twips::SizeToPixels(4560, 1950));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Place(Frame1, 120, 120, 4335, 1215);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/quit.png")));
    Image1->setScaledContents(true);
    Place(Image1, 240, 300, 720, 720);

    OptType[0] = new QRadioButton(QStringLiteral("最小化到托盘区域"), Frame1);
    OptType[0]->setObjectName(QStringLiteral("OptType0"));
    Place(OptType[0], 1200, 360, 2535, 255);
    OptType[1] = new QRadioButton(QStringLiteral("退出程序"), Frame1);
    OptType[1]->setObjectName(QStringLiteral("OptType1"));
    Place(OptType[1], 1200, 720, 2535, 255);
    OptType[0]->setChecked(true);

    chkAsk = new QCheckBox(QStringLiteral("下次不要询问"), this);
    chkAsk->setObjectName(QStringLiteral("chkAsk"));
    Place(chkAsk, 120, 1440, 1575, 375);

    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    Place(cmdOK, 1920, 1440, 1215, 375);
    cmdOK->setDefault(true);

    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Place(cmdCancel, 3240, 1440, 1215, 375);

    connect(cmdOK, &QPushButton::clicked, this, &frmQuit::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmQuit::cmdCancel_Click);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void frmQuit::cmdOK_Click() {
    const bool exit = OptType[1]->isChecked();
    if (chkAsk->isChecked()) {
        // Named as the presence test names it: where file names are case-sensitive, a file created as
        // "Config.ini" would not be found by it, and the dialog would keep asking.
        WriteConfigIni("Config", "CloseType", exit ? "1" : "0");
    }
    if (exit) {
        emit ExitProgramRequested();
        // The exit closes the dialog itself; this covers a caller that does not end the program.
        if (isVisible()) accept();
        return;
    }
    accept();
    emit HideMainWindowRequested();
}

// Escape and the close box end up here as well, through QDialog::reject.
void frmQuit::cmdCancel_Click() { reject(); }

}  // namespace velquist
