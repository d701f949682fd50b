/*
 * Registers the listed CJK families as Qt substitutes for the Song face, under both names the
 * windows may ask for.
 */
#include "Fonts.h"

#include <QFont>

namespace velquist {

QStringList songStandInFamilies() {
    return {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
            QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
}

void InstallFontSubstitutes() {
    const QStringList song = songStandInFamilies();
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
}

}  // namespace velquist
