#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velquist {

// The About window: name and version, the portal's address and agreement links, the agreement text.
// Borderless and fixed; Enter and Escape close it through the hidden OK button.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // openOutside opens an address in a browser outside the client (the main window's browser).
    explicit frmAbout(std::function<void(const QString&)> openOutside, QWidget* owner = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QPlainTextEdit* Text1;
    QLabel* Image1;
    QLabel* Image2;
    QPushButton* cmdOK;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void Label4_Click();
    void Label5_Click();
    void Image1_Click();
    void Image2_Click();
    void cmdOK_Click();

    std::function<void(const QString&)> openOutside_;
};

}  // namespace velquist
