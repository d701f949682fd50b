#pragma once
#include "PictureButton.h"

namespace velquist {

// One of the five buttons in place of a title bar: menu, minimize, maximize, restore, close.
class TitleButton : public PictureButton {
    Q_OBJECT
public:
    TitleButton(QWidget* parent, int index);
};

}  // namespace velquist
