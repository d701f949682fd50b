#pragma once
#include <QColor>

class QKeyEvent;
class QPainter;
class QPixmap;
class QWidget;

namespace velquist {

// The focus mark of the picture controls, drawn over the control's own picture: an outer solid ring in the
// palette's highlight colour (the system's choice, which a high-contrast theme replaces with its own) and an
// inner dotted ring in black or white, whichever stands out against the picture, so the mark shows on any
// skin. Both lines grow with the screen's scale so they stay visible at 150 % and above.
namespace FocusMark {

// Line width in device-independent pixels for a device pixel ratio: 1 up to 100 %, then rounded up.
int lineWidth(qreal devicePixelRatio);
// Black on a light picture, white on a dark one (by the picture's mean luminance); black without a picture.
QColor contrastColour(const QPixmap& picture);
// Draws the mark inside control's rectangle; picture is what the control shows.
void draw(QPainter& painter, const QWidget& control, const QPixmap& picture);
// Whether key clicks a focused picture control: Enter, Return or Space, unmodified and not repeated.
bool isActivationKey(const QKeyEvent& event);

}  // namespace FocusMark

}  // namespace velquist
