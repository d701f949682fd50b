#pragma once
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

#include "BorderlessFrame.h"

namespace velquist {

class PictureBox;
class ShellHooks;
class WebBrowser;

// The client's main window: borderless and skinned, a tiled top bar with icon and title, five picture
// buttons in place of a title bar, two picture tabs that switch the portal page, and the embedded browser
// as its body. It draws and drives its own frame (move, resize, size limits, maximize and restore).
//
// Object names for tests: "picWinBtn0".."picWinBtn4", "picToolBtn1", "picToolBtn2", "imgLogo", "picIcon",
// "imgUI0", "web", and the timer "tim".
class frmMain : public QWidget {
    Q_OBJECT
public:
    // Runs the load: builds the window from the skin, sets up the tray through hooks (may be null in
    // tests), selects the tab SelectedTab and requests the shortcuts. The window is not shown yet.
    explicit frmMain(ShellHooks* hooks, QWidget* parent = nullptr);
    ~frmMain() override;

    // 1 covers the screen above a bottom taskbar, 0 returns to the geometry saved at the last 1; any
    // other value changes nothing. The argument becomes the window's status in every case.
    void SetWindowsStatus(std::int32_t lStatus);
    std::int32_t Status() const;

    WebBrowser& web();

    // Makes the window visible and active again, at the size and place it had.
    void ShowFromTray();
    // Hides the window to the tray. Where the desktop has no notification area (nothing would bring the
    // window back but a second start) the window is minimized instead.
    void HideToTray();
    // Replaces the system's answer to "is there a notification area?" for tests; nullopt restores it.
    static void SetTrayAvailableForTesting(std::optional<bool> available);

    // Tab selection: opens tab n's portal page in the browser (again, when n is already selected), makes
    // n the selected tab and gives both tabs their pictures.
    void SelectTab(std::int16_t n);

    // The background colour taken from the skin.
    QColor BackColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_Activate();
    void Form_MouseMove(QPoint position);
    void Form_MouseDown(QMouseEvent* event);
    void Form_DblClick();
    void Form_Unload();

    void picWinBtn_MouseMove(int index, QPoint position);
    void picWinBtn_MouseDown(int index);
    void picWinBtn_MouseUp(int index);
    void picWinBtn_Click(int index);

    void picToolBtn_MouseMove(std::int16_t n, QPoint position);
    void picToolBtn_MouseUp(std::int16_t n);
    void picToolBtn_Click(std::int16_t n);

    void tim_Timer();

    // Pointer position over a control, in twips, tested with all four bounds inclusive.
    static bool IsOver(const QWidget& control, QPoint position);
    void SetTabPicture(std::int16_t n, const char* state, const char* section);

    ShellHooks* hooks_;
    std::int32_t status_ = 0;
    QRect savedNormal_;  // left, top, width, height in twips
    QColor backColor_;
    bool unloaded_ = false;

    void StartFrameDrag();
    void FollowPointer(QPoint pointer);

    // A press on the surface waits for the pointer to move (Pressed); then the window manager takes the
    // move or resize, or the window carries it out itself (Manual).
    enum class DragPhase { None, Pressed, Manual };
    struct FrameDrag {
        DragPhase phase = DragPhase::None;
        HitCode code = HitCode::Caption;
        QPoint startPointer;
        QRect startGeometry;
    } drag_;

    PictureBox* imgUI0_ = nullptr;
    PictureBox* picIcon_ = nullptr;
    std::array<PictureBox*, 5> picWinBtn_{};
    std::array<PictureBox*, 3> picToolBtn_{};
    PictureBox* imgLogo_ = nullptr;
    WebBrowser* web_ = nullptr;
    QTimer tim_{this};
};

}  // namespace velquist
