/*
 * Holds one decimal separator for the whole program, "." until it is read from the system locale
 * or set directly.
 */
#include "numbers/locale_settings.h"

#include <QLocale>

namespace {
std::string separator = ".";

// A single digit, space, control character, sign or "e" rejects the whole text, since number text
// could already contain it.
bool UsableSeparator(const QString& point) {
    if (point.isEmpty()) return false;
    for (const QChar c : point) {
        if (c.isDigit() || c.isSpace() || c.unicode() < 0x20 || QStringLiteral("+-eE").contains(c)) {
            return false;
        }
    }
    return true;
}
}  // namespace

const std::string& DecimalSeparator() { return separator; }

void ReadDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    separator = UsableSeparator(point) ? point.toStdString() : ".";
}

void SetDecimalSeparator(const std::string& s) { separator = s; }
