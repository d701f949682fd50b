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
class QuitDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuitDialog(QWidget* owner = nullptr);

    QGroupBox* choiceFrame;
    QLabel* quitPicture;
    QRadioButton* hideOption;
    QRadioButton* exitOption;
    QCheckBox* dontAskAgain;
    QPushButton* okButton;
    QPushButton* cancelButton;

signals:
    // OK with hide selected, after the dialog has closed.
    void hideMainWindowRequested();
    // OK with exit selected; the exit closes the dialog.
    void exitProgramRequested();

private:
    void okButtonClicked();
    void cancelButtonClicked();
};

}  // namespace velquist
