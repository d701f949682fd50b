#pragma once
#include <cstdint>

#include "PictureButton.h"

namespace velquist {

// One of the portal tabs. A press shows no pressed picture; the selected tab keeps its pressed picture
// while the pointer moves over it. Screen readers see it as a page tab, named after its page, whose selected
// state follows the selected tab.
class PortalTab : public PictureButton {
    Q_OBJECT
public:
    PortalTab(QWidget* parent, std::int16_t number);

    std::int16_t number() const { return number_; }
    bool isSelected() const;
    // The picture of the tab's state: pressed when it is the selected tab, otherwise normal.
    void showSelection();

protected:
    bool followsPointer() const override;
    bool showsPressedLook() const override { return false; }

private:
    std::int16_t number_;
};

}  // namespace velquist
