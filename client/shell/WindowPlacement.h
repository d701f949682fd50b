#pragma once
#include <functional>

class QWidget;

namespace velquist {

// Places control at a rectangle of its parent given in twips.
void placeTwips(QWidget* control, int left, int top, int width, int height);

// Moves window so that its centre lies on the primary screen's centre.
void centreOnScreen(QWidget& window);

// Runs onClick at a click on control: a left-button release over it (a press dragged off it is no click).
// The release is then the control's no longer.
void onClick(QWidget* control, std::function<void()> onClick);

}  // namespace velquist
