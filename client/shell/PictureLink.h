#pragma once
#include <QAccessible>
#include <QLabel>

namespace velquist {

// A label that acts as a link or a picture button: reached with Tab, clicked with Enter or Space or a
// screen reader's press (onClick, WindowPlacement.h, takes the mouse), showing the focus mark while it has
// the focus, and seen by screen readers in the role it is given, named by its accessible name or its text.
class PictureLink : public QLabel {
    Q_OBJECT
public:
    PictureLink(QWidget* parent, QAccessible::Role role);

    // Clicks it as the keyboard or a screen reader's press does.
    Q_INVOKABLE void click();

signals:
    // Enter, Space or a screen reader's press.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velquist
