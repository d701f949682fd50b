#include "PortalTab.h"

#include <QAccessible>

#include <string>

#include "AccessibleControl.h"
#include "ClientState.h"

namespace velquist {

namespace {

// The page each tab opens, as a screen reader names the tab (tab 0 is never shown).
QString tabName(std::int16_t number) {
    switch (number) {
        case 1:
            return QStringLiteral("会员首页");
        case 2:
            return QStringLiteral("企业名录");
        default:
            return QString();
    }
}

}  // namespace

PortalTab::PortalTab(QWidget* parent, std::int16_t number)
    : PictureButton(parent, QStringLiteral("portalTab%1").arg(number), "ToolBox",
                    "Command" + std::to_string(number)),
      number_(number) {
    setAccessibleName(tabName(number));
    setProperty("accessibleRole", static_cast<int>(QAccessible::PageTab));
    setProperty("selected", isSelected());
}

bool PortalTab::isSelected() const { return number_ == SelectedTab; }

void PortalTab::showSelection() {
    showLook(isSelected() ? Look::Pressed : Look::Normal);
    if (property("selected").toBool() == isSelected()) return;
    setProperty("selected", isSelected());
    AccessibleControl::notifySelectionChanged(this);
}

bool PortalTab::followsPointer() const { return number_ != SelectedTab; }

}  // namespace velquist
