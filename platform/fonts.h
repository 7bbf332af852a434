#pragma once
// The forms' font: the Gothic face asked for first, then Japanese Gothic faces this system
// has, so that every Japanese text shows as characters.
#include <QFont>
#include <QStringList>

inline QFont GothicFont(int pixelHeight, const QString& preferred = QStringLiteral("ＭＳ Ｐゴシック")) {
    QFont font;
    font.setFamilies({preferred, QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(pixelHeight);
    return font;
}
