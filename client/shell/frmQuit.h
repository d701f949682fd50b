#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace velquist {

// The quit dialog: hide to the tray or exit, and optionally remember the choice in config.ini. It keeps
// no memory of earlier answers; it opens with hide selected and the box clear every time.
class frmQuit : public QDialog {
    Q_OBJECT
public:
    explicit frmQuit(QWidget* owner = nullptr);

    QGroupBox* Frame1;
    QLabel* Image1;
    QRadioButton* OptType[2];
    QCheckBox* chkAsk;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

signals:
    // OK with hide selected, after the dialog has closed.
    void HideMainWindowRequested();
    // OK with exit selected; the exit closes the dialog.
    void ExitProgramRequested();

private:
    void cmdOK_Click();
    void cmdCancel_Click();
};

}  // namespace velquist
