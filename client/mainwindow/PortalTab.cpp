#include "PortalTab.h"

#include <string>

#include "ClientState.h"

namespace velquist {

PortalTab::PortalTab(QWidget* parent, std::int16_t number)
    : PictureButton(parent, QStringLiteral("portalTab%1").arg(number), "ToolBox",
                    "Command" + std::to_string(number)),
      number_(number) {}

void PortalTab::showSelection() { showLook(number_ == SelectedTab ? Look::Pressed : Look::Normal); }

bool PortalTab::followsPointer() const { return number_ != SelectedTab; }

}  // namespace velquist
