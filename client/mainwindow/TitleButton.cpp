#include "TitleButton.h"

#include <array>

namespace velquist {

namespace {

// Key stems of title buttons 0 to 4: + "Image", "HoverImage", "ClickImage".
constexpr std::array<const char*, 5> kTitleButtonStem = {"Menu", "Min", "Max", "Normal", "Close"};

}  // namespace

TitleButton::TitleButton(QWidget* parent, int index)
    : PictureButton(parent, QStringLiteral("titleButton%1").arg(index), "Config", kTitleButtonStem[index]) {}

}  // namespace velquist
