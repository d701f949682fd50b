#include "TitleButton.h"

#include <array>

namespace velquist {

namespace {

// Key stems of title buttons 0 to 4: + "Image", "HoverImage", "ClickImage".
constexpr std::array<const char*, 5> kTitleButtonStem = {"Menu", "Min", "Max", "Normal", "Close"};
// What each button does, as a screen reader names it.
constexpr std::array<const char*, 5> kTitleButtonName = {"菜单", "最小化", "最大化", "还原", "关闭"};

}  // namespace

TitleButton::TitleButton(QWidget* parent, int index)
    : PictureButton(parent, QStringLiteral("titleButton%1").arg(index), "Config", kTitleButtonStem[index]) {
    setAccessibleName(QString::fromUtf8(kTitleButtonName[index]));
}

}  // namespace velquist
