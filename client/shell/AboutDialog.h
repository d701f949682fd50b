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
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // openOutside opens an address in a browser outside the client (the main window's browser).
    explicit AboutDialog(std::function<void(const QString&)> openOutside, QWidget* owner = nullptr);

    QLabel* heading;
    QLabel* versionLabel;
    QLabel* portalLink;
    QLabel* agreementLink;
    QPlainTextEdit* agreementBox;
    QLabel* closePicture;
    QLabel* okPicture;
    QPushButton* okButton;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillTexts();
    void portalLinkClicked();
    void agreementLinkClicked();
    void closePictureClicked();
    void okPictureClicked();
    void okButtonClicked();

    std::function<void(const QString&)> openOutside_;
};

}  // namespace velquist
