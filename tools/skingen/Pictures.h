#pragma once
// Every picture of assets/, one function each, in the sizes the windows are laid out for.

#include <QImage>
#include <QList>
#include <QString>

#include "Painting.h"

namespace skingen {

enum class State { Normal, Hover, Pressed };

// Skin "default".
QImage TopTile();
QImage WindowButton(Glyph glyph, State state);
QImage Logo();
QImage PortalTab(int tab, State state);  // Pressed stands for the selected tab
QString SkinIni();

// Program pictures.
QImage TrayIcon();
QImage UpdateIcon(int size);
QImage QuitPicture();
QImage PopupBackground();
QImage PopupClose();
QImage AboutBackground();
QImage AboutClose();
QImage AboutOk();
QImage UpdateBanner();

// Sizes stored in the .ico files.
QList<int> IcoSizes();

}  // namespace skingen
