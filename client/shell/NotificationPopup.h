#pragma once
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace velquist {

class WebBrowser;

// The notification pop-up: slides up from zero height at the bottom right of the screen, shows a
// portal page under a heading, and closes itself a minute after the slide, or at a click on its close
// picture (Enter or Space on it, or Esc, from the keyboard). Deletes itself when closed. Screen readers
// hear it as an alert when it first shows.
class NotificationPopup : public QWidget {
    Q_OBJECT
public:
    // owner is the main window; the pop-up has no frame and no taskbar button of its own.
    explicit NotificationPopup(QWidget* owner);

    QTimer slideTimer;
    QTimer closeTimer;
    WebBrowser* web;
    QLabel* closePicture;
    QLabel* heading;

    std::int32_t targetHeight() const { return targetHeight_; }

    // Shows the window modeless. The window system cannot map a window of no height (and would place
    // it anew when it grows), so at height 0 the window appears with the slide's first step.
    void open();

    // One slide step (what each tick of slideTimer runs).
    void slideStep();
    void closeTimerElapsed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeAndLoad();
    void closePictureClicked();

    std::int32_t targetHeight_ = 0;
    bool opened_ = false;
    bool announced_ = false;
};

}  // namespace velquist
