#include "SongFont.h"

#include <QStringList>

#include "Fonts.h"

namespace velquist {

QFont songFont(double pointSize, bool bold) {
    QFont font(QStringLiteral("宋体"));
    font.setFamilies(
        QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")} +
        songStandInFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace velquist
