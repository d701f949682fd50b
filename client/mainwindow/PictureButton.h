#pragma once
#include <QPoint>
#include <QString>

#include <string>

#include "PictureBox.h"

namespace velquist {

// A picture that behaves as a button: it shows its normal, hover or pressed picture from the skin, holds
// the mouse while the pointer is over it and lets it go when the pointer leaves. The pictures are read
// from the skin each time they are shown. Subclasses say which keys and when the pointer is followed.
// The keyboard reaches it with Tab (a mouse click leaves the focus where it was, as a title bar does), Enter
// or Space click it, and it shows a focus mark while it has the focus (FocusMark.h). Screen readers see it
// as a button, or as the role a subclass gives the property "accessibleRole", named by its accessible name.
class PictureButton : public PictureBox {
    Q_OBJECT
public:
    enum class Look { Normal, Hover, Pressed };

    PictureButton(QWidget* parent, const QString& objectName, std::string section, std::string keyStem);

    // Shows the picture of the given look, from the button's own section.
    void showLook(Look look);
    // The same from another section of the skin.
    void showLook(Look look, const std::string& section);

    // Pointer position over a control, in twips, tested with all four bounds inclusive.
    static bool isOver(const QWidget& control, QPoint position);

    // Clicks the button as the keyboard or a screen reader's press does.
    Q_INVOKABLE void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Whether the pointer's movement changes the picture and the hold on the mouse (always, by default).
    virtual bool followsPointer() const { return true; }
    // Whether a press shows the pressed picture (always, by default).
    virtual bool showsPressedLook() const { return true; }

private:
    void onMouseMoved(QPoint position);

    std::string section_;
    std::string keyStem_;
};

}  // namespace velquist
